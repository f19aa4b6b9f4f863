# Prints what a spreadsheet reader sees in the export, one fact a line, for GridToolsTest.
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
print("sheets", ",".join(book.sheetnames))
sheet = book["Estoque"]
print("freeze", sheet.freeze_panes)
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        kind = type(cell.value).__name__
        bold = " bold" if cell.font.b else ""
        print(f"{cell.coordinate} {kind} {cell.value!r} {cell.number_format}{bold}")
for letter in "ABCDEFGHIJ":
    print("width", letter, round(sheet.column_dimensions[letter].width or 0))
