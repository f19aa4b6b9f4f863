# Prints what a spreadsheet reader sees in the export, one fact a line, for GridToolsTest;
# with --as-report, the workbook as the report's CSV would give it, for ReportTest.
# Either way it first checks that every number in the workbook's XML is a plain number
# ("3.1", never "3,1"), and fails naming the first that is not.
import re
import sys
import zipfile

import openpyxl


def check_numbers(path):
    number = re.compile(r"[-+]?[0-9.,]*[0-9][0-9.,]*(?:[Ee][-+]?[0-9]+)?")
    with zipfile.ZipFile(path) as archive:
        for name in archive.namelist():
            xml = archive.read(name).decode("utf-8")
            values = re.findall(r"<v>([^<]*)</v>", xml)
            values += re.findall(r'\s[\w:]+="([^"]*)"', xml)
            for value in values:
                if number.fullmatch(value):
                    try:
                        float(value)
                    except ValueError:
                        sys.exit(f"not a plain number in {name}: {value}")


def cell_value(cell):
    """The value as a spreadsheet shows it: Excel's escapes (_x000D_ for a CR) read."""
    value = cell.value
    if isinstance(value, str):
        return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), value)
    return value


def regional(text):
    return text.replace(",", "_").replace(".", ",").replace("_", ".")


def shown(cell):
    """The cell's text as the report writes it (Brazilian separators)."""
    value = cell_value(cell)
    if value is None:
        return ""
    if cell.data_type == "f":
        return "FORMULA " + value
    if isinstance(value, str):
        if any(c in value for c in ';"\r\n'):
            return '"' + value.replace('"', '""') + '"'
        return value
    if cell.number_format == "#,##0.00":
        return regional(f"{value:,.2f}")
    if cell.number_format == "00":
        return ("-" if value < 0 else "") + f"{abs(int(value)):02d}"
    return str(value)


def as_report(sheet):
    lines = [f"{sheet['A1'].value};{shown(sheet['D1'])}", f"{sheet['A2'].value};{shown(sheet['D2'])}"]
    if sheet["A3"].value is not None:
        lines.append(shown(sheet["A3"]))
    lines.append("")
    for row in sheet.iter_rows(min_row=4, max_col=10):
        lines.append(";".join(shown(cell) for cell in row))
    sys.stdout.write("\n".join(lines) + "\n")


def facts(book, sheet):
    print("sheets", ",".join(book.sheetnames))
    print("freeze", sheet.freeze_panes)
    for row in sheet.iter_rows():
        for cell in row:
            value = cell_value(cell)
            if value is None:
                continue
            kind = "formula" if cell.data_type == "f" else type(value).__name__
            bold = " bold" if cell.font.b else ""
            print(f"{cell.coordinate} {kind} {value!r} {cell.number_format}{bold}")
    for letter in "ABCDEFGHIJ":
        print("width", letter, round(sheet.column_dimensions[letter].width or 0))


path = sys.argv[-1]
check_numbers(path)
book = openpyxl.load_workbook(path)
if "--as-report" in sys.argv:
    as_report(book["Estoque"])
else:
    facts(book, book["Estoque"])
