/*
 * Writes the exported rows to a file, as CSV or as an XLSX workbook, chosen by writeExport from
 * the path's extension. CSV takes the whole report text from reportText and saves it in one piece.
 * XLSX builds a workbook with libxlsxwriter in its constant-memory mode inside a temporary folder,
 * then maps the built file back and checks that its sheet holds the expected number of rows with
 * cells. Only after that check are its bytes saved over the target. Both formats take their totals
 * from exportTotals, and their text cells pass through visibleText, with csvText adding a leading
 * quote for CSV. Every failure is raised as an ExportError that names the target path.
 */
#include "StockExport.h"

#include "AppTexts.h"
#include "CNumbers.h"
#include "GridColumns.h"
#include "ReportText.h"
#include "WorkbookCheck.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <stock/StockRow.h>

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace app {

namespace {

// Every failure in this file goes through here, so callers catch a single type and the message
// always names the target path.
ExportError writeError(const std::string& path, const QString& reason)
{
    return ExportError("Não foi possível gravar o arquivo \"" + path +
                       "\": " + reason.toStdString());
}

bool isControl(char c)
{
    // The cast makes bytes 0x80 and above count as ordinary, so UTF-8 letters pass; '\x01' is a
    // control, '\t' is not.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7F;
}

bool startsLikeFormula(std::string_view text)
{
    // Only the first character counts, and an empty text never matches; tab and CR are listed
    // because visibleText keeps them.
    constexpr std::string_view kFormulaStarts = "=+-@\t\r";
    return !text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos;
}

// `bytes` to `path` whole or not at all, as QSaveFile writes: a new file gets the umask's
// permissions, a replaced one keeps its own.
void saveWhole(const std::string& path, const char* bytes, qint64 size)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a failure before commit
    // leaves the target as it was.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw writeError(path, file.errorString());
    // A short write counts as a failure too; an uncommitted QSaveFile drops its temporary file
    // when destroyed.
    if (file.write(bytes, size) != size || !file.commit())
        throw writeError(path, file.errorString());
}

void writeCsv(const std::string& path, const std::vector<stock::StockRow>& memEstoque,
              const ExportRows& what)
{
    // The report is built whole in memory, without buildReport's drain, and written with a single
    // call.
    const std::string text = reportText(memEstoque, what);
    saveWhole(path, text.data(), qint64(text.size()));
}

// Builds the workbook at `file`, its working files in `workDir`; returns the number of
// sheet rows that hold cells.
long long buildXlsx(const std::string& file, const std::string& workDir,
                    const std::vector<stock::StockRow>& memEstoque, const ExportRows& what,
                    const std::string& path)
{
    // The totals are summed first because they go in rows 0 and 1; in constant-memory mode rows
    // must be written in ascending order.
    const ExportTotals totals = exportTotals(memEstoque, what.rows);
    const CNumbers cNumbers;
    // The copy is needed because options.tmpdir takes a non-const char*; it must outlive
    // workbook_close below.
    std::string tmpdir = workDir;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as written: 100,000 rows stay small
    options.tmpdir = tmpdir.data();     // our own folder, gone with whatever is left in it
    const auto closer = [](lxw_workbook* w) { workbook_close(w); };
    // If anything throws, the deleter closes the workbook. On success, release() hands the
    // workbook to an explicit close instead, whose error can then be checked.
    std::unique_ptr<lxw_workbook, decltype(closer)> book(workbook_new_opt(file.c_str(), &options),
                                                         closer);
    if (!book)
        throw writeError(path, QStringLiteral("não foi possível criar a planilha"));
    // Any library error becomes an ExportError carrying the library's own text.
    const auto check = [&](lxw_error error) {
        if (error != LXW_NO_ERROR)
            throw writeError(path, QString::fromUtf8(lxw_strerror(error)));
    };
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), "Estoque");
    lxw_format* bold = workbook_add_format(book.get());
    lxw_format* money = workbook_add_format(book.get());
    lxw_format* boldMoney = workbook_add_format(book.get());
    lxw_format* twoDigits = workbook_add_format(book.get());
    // A null from any of these calls is reported as a memory failure.
    if (!sheet || !bold || !money || !boldMoney || !twoDigits)
        check(LXW_ERROR_MEMORY_MALLOC_FAILED);
    format_set_bold(bold);
    // libxlsxwriter format codes: "#,##0.00" groups thousands with two decimals, and "00" pads, so
    // 7 shows as "07".
    format_set_num_format(money, "#,##0.00");
    format_set_num_format(boldMoney, "#,##0.00");
    format_set_bold(boldMoney);
    format_set_num_format(twoDigits, "00");

    // Each total's label runs over the empty B and C; its number stands in D, a money column
    // made wide enough for it (C, the unit, is too narrow and would show "###").
    constexpr lxw_col_t kTotalColumn = 3;
    const std::string costText = totals.cost.text();
    const std::string saleText = totals.sale.text();
    std::vector<lxw_format*> formats;
    // One pass over the grid's columns sets each sheet column's width and records its number
    // format in `formats`, indexed like kGridColumns, for writeRow.
    for (std::size_t i = 0; i < kGridColumns.size(); ++i) {
        const stock::StockColumn column = kGridColumns[i].column;
        lxw_format* format = nullptr;
        double width = 10;
        switch (stock::displayFormat(column)) {
        case stock::DisplayFormat::Money:
            format = money;
            width = 16;
            break;
        case stock::DisplayFormat::TwoDigits:
            format = twoDigits;
            break;
        case stock::DisplayFormat::None:
            if (stock::isText(column))
                width = std::clamp(stock::textSize(column) * 0.6, 6.0, 50.0);
            break;
        }
        // Never narrower than the title.
        width = std::max(width, kGridColumns[i].title.size() * 1.0 + 2);
        if (i == kTotalColumn)
            width = std::max(width, std::max(costText.size(), saleText.size()) * 1.2 + 2);
        check(worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), width, nullptr));
        formats.push_back(format);
    }

    // sheetRows counts only the sheet rows that received at least one cell, which is the number
    // checkWorkbook later expects.
    long long sheetRows = 0;
    const auto totalLine = [&](lxw_row_t row, const char* label, const stock::StockTotal& total) {
        check(worksheet_write_string(sheet, row, 0, label, bold));
        // Totals are kept in ten-thousandths, so 1234567 is written as 123.4567.
        check(worksheet_write_number(sheet, row, kTotalColumn,
                                     double(total.tenThousandths()) / 10000.0, boldMoney));
        ++sheetRows;
    };
    totalLine(0, texts::kTotalCostCaption, totals.cost);
    totalLine(1, texts::kTotalSaleCaption, totals.sale);
    // Row 2 is filled and counted only when the branch is missing; otherwise it stays empty.
    if (what.branchMissing) {
        check(worksheet_write_string(sheet, 2, 0, texts::kBranchMissingNote, bold));
        ++sheetRows;
    }
    constexpr lxw_row_t kTitleRow = 3;
    for (std::size_t i = 0; i < kGridColumns.size(); ++i) {
        // The title is copied into a std::string to get a terminated string for the C call.
        const std::string title(kGridColumns[i].title);
        check(worksheet_write_string(sheet, kTitleRow, lxw_col_t(i), title.c_str(), bold));
    }
    ++sheetRows;
    // Freezing the panes below row 3 keeps the totals and the titles in view while scrolling.
    worksheet_freeze_panes(sheet, kTitleRow + 1, 0);

    // Data starts at row 4 with one sheet row per exported row; sheetRow always advances, even for
    // a row that writes no cell.
    lxw_row_t sheetRow = kTitleRow + 1;
    // `shown` is declared outside the row loop so its buffer is reused from cell to cell.
    std::string shown;
    const auto writeRow = [&](const stock::StockRow& row) {
        bool cells = false;
        for (std::size_t i = 0; i < kGridColumns.size(); ++i) {
            const stock::StockColumn column = kGridColumns[i].column;
            const lxw_col_t col = lxw_col_t(i);
            if (stock::isText(column)) {
                const std::string& text = stock::textAt(row, column);
                // An empty text writes no cell, so a row with only empty texts and absent numbers
                // adds nothing to sheetRows.
                if (text.empty())
                    continue;
                // A plain string, never a formula; a NUL would end it.
                shown = visibleText(text);
                check(worksheet_write_string(sheet, sheetRow, col, shown.c_str(), nullptr));
            } else if (const std::optional<double> value = stock::numberAt(row, column)) {
                check(worksheet_write_number(sheet, sheetRow, col, *value, formats[i]));
            } else {
                continue;
            }
            cells = true;
        }
        // The bool adds 1 when the row got any cell and 0 otherwise.
        sheetRows += cells;
        ++sheetRow;
    };
    // Listed indexes are taken in their given order and index into memEstoque.
    if (what.rows) {
        for (const int row : *what.rows)
            writeRow(memEstoque[std::size_t(row)]);
    } else {
        for (const stock::StockRow& row : memEstoque)
            writeRow(row);
    }
    // Closing writes the workbook file; its result is checked, and release() keeps the deleter
    // from closing it a second time.
    check(workbook_close(book.release()));
    return sheetRows;
}

void writeXlsx(const std::string& path, const std::vector<stock::StockRow>& memEstoque,
               const ExportRows& what)
{
    // The workbook and the library's working files in a folder of our own; the workbook is
    // read back before it replaces anything, then saved under its name as a CSV is.
    const QTemporaryDir work;
    // QTemporaryDir removes the folder and its contents when destroyed, including when a later
    // step throws.
    if (!work.isValid())
        throw writeError(path, work.errorString());
    const QString built = work.filePath(QStringLiteral("estoque.xlsx"));
    // Both paths are converted with QFile::encodeName for the C library.
    const long long sheetRows =
        buildXlsx(QFile::encodeName(built).toStdString(),
                  QFile::encodeName(work.path()).toStdString(), memEstoque, what, path);
    QFile workbook(built);
    if (!workbook.open(QIODevice::ReadOnly))
        throw writeError(path, workbook.errorString());
    const qint64 size = workbook.size();
    // An empty file is never mapped; an empty file or a failed map is treated as unreadable. The
    // mapping stays valid while `workbook` is open.
    const uchar* bytes = size > 0 ? workbook.map(0, size) : nullptr;
    if (!bytes)
        throw writeError(path, QStringLiteral("a planilha gravada não pôde ser lida de volta"));
    try {
        // A WorkbookCheckError here becomes an ExportError that adds the likely cause.
        checkWorkbook(bytes, std::size_t(size), "xl/worksheets/sheet1.xml", sheetRows);
    } catch (const WorkbookCheckError& e) {
        throw writeError(path, QStringLiteral("a planilha ficou incompleta (%1); o disco ou a "
                                              "pasta temporária pode estar cheio")
                                   .arg(QString::fromUtf8(e.what())));
    }
    // The same mapped bytes that passed the check are what replace the target.
    saveWhole(path, reinterpret_cast<const char*>(bytes), size);
}

} // namespace

std::optional<ExportFormat> exportFormatFor(std::string_view path)
{
    // A lowercase copy lets "Estoque.XLSX" match too; "a.txt" gets no format.
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.ends_with(".csv"))
        return ExportFormat::Csv;
    if (lower.ends_with(".xlsx"))
        return ExportFormat::Xlsx;
    return std::nullopt;
}

ExportTotals exportTotals(const std::vector<stock::StockRow>& memEstoque,
                          const std::vector<int>* rows)
{
    ExportTotals totals;
    // Per the header, add throws once a total grows too large to count.
    const auto add = [&](const stock::StockRow& row) {
        totals.cost.add(row.vlEstPrecoCusuto);
        totals.sale.add(row.vlEstPrecoVenda);
    };
    if (rows) {
        for (const int row : *rows)
            add(memEstoque[std::size_t(row)]);
    } else {
        for (const stock::StockRow& row : memEstoque)
            add(row);
    }
    return totals;
}

std::string visibleText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        if (!isControl(c)) {
            shown += c;
            continue;
        }
        // U+2400 + code in UTF-8 (E2 90 80+code); DEL is U+2421.
        const auto code = static_cast<unsigned char>(c) == 0x7F ? 0x21 : static_cast<int>(c);
        shown += "\xE2\x90";
        shown += char(0x80 + code);
    }
    return shown;
}

std::string csvText(std::string_view text)
{
    std::string shown = visibleText(text);
    // The test runs on the shown text, so "-5 un" becomes "'-5 un".
    if (startsLikeFormula(shown))
        shown.insert(shown.begin(), '\'');
    return shown;
}

bool plainCsvText(std::string_view text)
{
    // These are the same tests csvText makes, but without building a string, so most cells skip
    // the copy.
    return !startsLikeFormula(text) && std::ranges::none_of(text, isControl);
}

void writeExport(const std::string& path, const std::vector<stock::StockRow>& memEstoque,
                 const ExportRows& what)
{
    // A path with no recognised extension is written as CSV.
    switch (exportFormatFor(path).value_or(ExportFormat::Csv)) {
    case ExportFormat::Xlsx:
        writeXlsx(path, memEstoque, what);
        break;
    case ExportFormat::Csv:
        writeCsv(path, memEstoque, what);
        break;
    }
}

} // namespace app
