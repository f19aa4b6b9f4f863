#include "ReportText.h"

#include "AppTexts.h"
#include "GridColumns.h"
#include "StockExport.h"

#include <stock/FormatSettings.h>
#include <stock/NumberFormat.h>
#include <stock/StockRow.h>

namespace app {

namespace {

bool needsQuotes(std::string_view text)
{
    for (const char c : text)
        if (c == ';' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

void appendField(std::string& out, std::string_view text)
{
    if (!needsQuotes(text)) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// A text cell: as it is, unless csvText has something to change.
void appendTextField(std::string& out, std::string_view text)
{
    if (plainCsvText(text))
        appendField(out, text);
    else
        appendField(out, csvText(text));
}

} // namespace

void buildReport(std::string& text, const std::function<void(std::string&)>& drain,
                 const std::vector<stock::StockRow>& memEstoque, const ExportRows& what)
{
    const std::vector<int>* rows = what.rows;
    const ExportTotals totals = exportTotals(memEstoque, rows);
    text += texts::kTotalCostCaption;
    text += ';';
    appendField(text, totals.cost.text());
    text += '\n';
    text += texts::kTotalSaleCaption;
    text += ';';
    appendField(text, totals.sale.text());
    text += '\n';
    if (what.branchMissing) {
        appendField(text, texts::kBranchMissingNote);
        text += '\n';
    }
    text += '\n';
    for (const GridColumn& column : kGridColumns) {
        if (column.column != kGridColumns.front().column)
            text += ';';
        appendField(text, column.title);
    }
    text += '\n';

    // A number's text holds digits, a sign and the regional separators: it needs quoting only
    // where a separator is one of the characters that would. Otherwise each run of number
    // columns is written in place, in room made once for the whole run (a string per number
    // took the report a sixth more instructions).
    const stock::FormatSettings& separators = stock::formatSettings();
    const bool numbersMayNeedQuotes =
        needsQuotes(separators.decimalSeparator) || needsQuotes(separators.thousandSeparator);
    const std::size_t room = stock::numberTextRoom(separators) + 1; // and the ';' before it
    struct Run {
        std::size_t begin, end;
        bool numbers;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < kGridColumns.size(); ++i) {
        const bool numbers = !stock::isText(kGridColumns[i].column) && !numbersMayNeedQuotes;
        if (runs.empty() || runs.back().numbers != numbers || !numbers)
            runs.push_back({i, i + 1, numbers});
        else
            runs.back().end = i + 1;
    }
    const auto line = [&](std::string& out, const stock::StockRow& row) {
        for (const Run& run : runs) {
            if (run.numbers) {
                const std::size_t at = out.size();
                out.resize(at + (run.end - run.begin) * room);
                char* o = out.data() + at;
                for (std::size_t i = run.begin; i < run.end; ++i) {
                    if (i > 0)
                        *o++ = ';';
                    o = stock::writeDisplayText(o, row, kGridColumns[i].column, separators);
                }
                out.resize(static_cast<std::size_t>(o - out.data()));
                continue;
            }
            if (run.begin > 0)
                out += ';';
            const stock::StockColumn column = kGridColumns[run.begin].column;
            if (stock::isText(column))
                appendTextField(out, stock::textAt(row, column));
            else
                appendField(out, stock::displayText(row, column, separators));
        }
        out += '\n';
    };
    const int count = rows ? static_cast<int>(rows->size()) : static_cast<int>(memEstoque.size());
    // Handed over a block of lines at a time. A second thread making every other block saved
    // nothing measurable on a two-core machine, where the stores' threads have just ended.
    constexpr int kBlock = 4096;
    for (int i = 0; i < count; ++i) {
        line(text, memEstoque[static_cast<std::size_t>(rows ? (*rows)[std::size_t(i)] : i)]);
        if (drain && (i + 1) % kBlock == 0)
            drain(text);
    }
    if (drain)
        drain(text);
}

std::string reportField(std::string_view text)
{
    std::string field;
    appendField(field, text);
    return field;
}

std::string reportText(const std::vector<stock::StockRow>& memEstoque, const ExportRows& what)
{
    std::string text;
    buildReport(text, {}, memEstoque, what);
    return text;
}

std::string reportText(const std::vector<stock::StockRow>& memEstoque)
{
    return reportText(memEstoque, ExportRows{});
}

} // namespace app
