#include "StockExport.h"

#include "GridColumns.h"
#include "ReportText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <stock/StockRow.h>

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace app {

namespace {

ExportError writeError(const std::string& path, const QString& reason)
{
    return ExportError("Não foi possível gravar o arquivo \"" + path +
                       "\": " + reason.toStdString());
}

void writeCsv(const std::string& path, const std::vector<stock::StockRow>& memEstoque,
              const std::vector<int>* rows, const ExportTotals& totals)
{
    const std::string text = reportText(memEstoque, totals.cost.text(), totals.sale.text(), rows);
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw writeError(path, file.errorString());
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        throw writeError(path, file.errorString());
}

void buildXlsx(const char* file, const std::vector<stock::StockRow>& memEstoque,
               const std::vector<int>* rows, const ExportTotals& totals, const std::string& path)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as written: 100,000 rows stay small
    const auto closer = [](lxw_workbook* w) { workbook_close(w); };
    std::unique_ptr<lxw_workbook, decltype(closer)> book(workbook_new_opt(file, &options), closer);
    if (!book)
        throw writeError(path, QStringLiteral("não foi possível criar a planilha"));
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), "Estoque");
    lxw_format* bold = workbook_add_format(book.get());
    format_set_bold(bold);
    lxw_format* money = workbook_add_format(book.get());
    format_set_num_format(money, "#,##0.00");
    lxw_format* boldMoney = workbook_add_format(book.get());
    format_set_num_format(boldMoney, "#,##0.00");
    format_set_bold(boldMoney);
    lxw_format* twoDigits = workbook_add_format(book.get());
    format_set_num_format(twoDigits, "00");

    std::vector<lxw_format*> formats;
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
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), width, nullptr);
        formats.push_back(format);
    }

    // Totals on top, as in the report: a label and its number.
    const auto totalLine = [&](lxw_row_t row, const char* label, const stock::StockTotal& total) {
        worksheet_write_string(sheet, row, 0, label, bold);
        worksheet_write_number(sheet, row, 2, total.shownValue(), boldMoney);
    };
    totalLine(0, "TOTAL VALOR DE CUSTO", totals.cost);
    totalLine(1, "TOTAL VALOR DE VENDA", totals.sale);
    constexpr lxw_row_t kTitleRow = 3;
    for (std::size_t i = 0; i < kGridColumns.size(); ++i) {
        const std::string title(kGridColumns[i].title);
        worksheet_write_string(sheet, kTitleRow, lxw_col_t(i), title.c_str(), bold);
    }
    worksheet_freeze_panes(sheet, kTitleRow + 1, 0);

    lxw_row_t sheetRow = kTitleRow + 1;
    const auto writeRow = [&](const stock::StockRow& row) {
        for (std::size_t i = 0; i < kGridColumns.size(); ++i) {
            const stock::StockColumn column = kGridColumns[i].column;
            const lxw_col_t col = lxw_col_t(i);
            if (stock::isText(column)) {
                if (const std::string& text = stock::textAt(row, column); !text.empty())
                    worksheet_write_string(sheet, sheetRow, col, text.c_str(), nullptr);
            } else if (const std::optional<double> value = stock::numberAt(row, column)) {
                worksheet_write_number(sheet, sheetRow, col, *value, formats[i]);
            }
        }
        ++sheetRow;
    };
    if (rows) {
        for (const int row : *rows)
            writeRow(memEstoque[std::size_t(row)]);
    } else {
        for (const stock::StockRow& row : memEstoque)
            writeRow(row);
    }
    const lxw_error error = workbook_close(book.release());
    if (error != LXW_NO_ERROR)
        throw writeError(path, QString::fromUtf8(lxw_strerror(error)));
}

void writeXlsx(const std::string& path, const std::vector<stock::StockRow>& memEstoque,
               const std::vector<int>* rows, const ExportTotals& totals)
{
    // A name of our own beside the target, renamed over it once the workbook is complete.
    const QFileInfo target(QString::fromStdString(path));
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open())
        throw writeError(path, temp.errorString());
    const QString tempName = temp.fileName();
    temp.close();
    buildXlsx(QFile::encodeName(tempName).constData(), memEstoque, rows, totals, path);
    QFile::setPermissions(tempName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther);
    if (std::rename(QFile::encodeName(tempName).constData(), path.c_str()) != 0)
        throw writeError(path, QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
}

} // namespace

std::optional<ExportFormat> exportFormatFor(std::string_view path)
{
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.ends_with(".csv"))
        return ExportFormat::Csv;
    if (lower.ends_with(".xlsx"))
        return ExportFormat::Xlsx;
    return std::nullopt;
}

void writeExport(const std::string& path, const std::vector<stock::StockRow>& memEstoque,
                 const std::vector<int>* rows, const ExportTotals& totals)
{
    switch (exportFormatFor(path).value_or(ExportFormat::Csv)) {
    case ExportFormat::Xlsx:
        writeXlsx(path, memEstoque, rows, totals);
        break;
    case ExportFormat::Csv:
        writeCsv(path, memEstoque, rows, totals);
        break;
    }
}

} // namespace app
