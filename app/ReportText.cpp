#include "ReportText.h"

#include "AppTexts.h"
#include "GridColumns.h"
#include "StockExport.h"

#include <stock/FormatSettings.h>
#include <stock/NumberFormat.h>
#include <stock/StockRow.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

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

// Makes the lines of `count` rows and hands them to `deliver` in row order, a block at a
// time. A helper thread makes every other block meanwhile, so the text takes about half the
// time where a second core is free, as it is once the stores have sent their rows.
void makeLines(int count, const std::function<void(std::string&, int)>& line,
               const std::function<void(std::string&)>& deliver)
{
    constexpr int kBlock = 4096;
    const int blocks = (count + kBlock - 1) / kBlock;
    const auto makeBlock = [&](std::string& out, int block) {
        const int end = std::min(count, (block + 1) * kBlock);
        for (int i = block * kBlock; i < end; ++i)
            line(out, i);
    };
    std::string own;
    if (blocks < 2 || std::thread::hardware_concurrency() < 2) {
        for (int block = 0; block < blocks; ++block) {
            makeBlock(own, block);
            deliver(own);
        }
        return;
    }

    // The helper's odd blocks wait in two slots, taken in turn.
    struct Slot {
        std::string text;
        bool full = false;
    };
    Slot pending[2];
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    std::exception_ptr helperError;
    std::thread helper([&] {
        try {
            for (int block = 1; block < blocks; block += 2) {
                Slot& slot = pending[(block / 2) % 2];
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return !slot.full || stop; });
                    if (stop)
                        return;
                }
                slot.text.clear();
                makeBlock(slot.text, block);
                {
                    std::lock_guard lock(mutex);
                    slot.full = true;
                }
                changed.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            helperError = std::current_exception();
        }
        changed.notify_all();
    });
    struct JoinHelper {
        std::thread& helper;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        ~JoinHelper()
        {
            {
                std::lock_guard lock(mutex);
                stop = true;
            }
            changed.notify_all();
            helper.join();
        }
    } joinHelper{helper, mutex, changed, stop};

    for (int block = 0; block < blocks; ++block) {
        if (block % 2 == 0) {
            makeBlock(own, block);
            deliver(own);
            continue;
        }
        Slot& slot = pending[(block / 2) % 2];
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return slot.full || helperError; });
            if (!slot.full)
                std::rethrow_exception(helperError);
        }
        deliver(slot.text);
        {
            std::lock_guard lock(mutex);
            slot.full = false;
        }
        changed.notify_all();
    }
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
    // columns is written in place, in room made once for the whole run.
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
    if (drain)
        drain(text);
    makeLines(
        count,
        [&](std::string& out, int i) {
            line(out, memEstoque[static_cast<std::size_t>(rows ? (*rows)[std::size_t(i)] : i)]);
        },
        [&](std::string& part) {
            if (drain) {
                drain(part);
            } else {
                text += part;
                part.clear();
            }
        });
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
