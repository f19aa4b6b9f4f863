#include "Report.h"

#include "AppTexts.h"
#include "ErrorBox.h"
#include "GridColumns.h"
#include "ReportWindow.h"
#include "StockExport.h"

#include <refresh/StockRefresh.h>
#include <stock/FormatSettings.h>
#include <stock/MemTable.h>
#include <stock/NumberFormat.h>
#include <store/DatabaseError.h>
#include <store/StockData.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

// Builds the report into `text`, handing it to `drain` a block of lines at a time, so a
// large report is never held whole.
void buildReport(std::string& text, const std::function<void(std::string&)>& drain,
                 stock::MemTable& memEstoque, const ExportRows& what)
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

    std::vector<const stock::Field*> fields;
    for (const GridColumn& column : kGridColumns) {
        const stock::Field* field = memEstoque.findField(column.fieldName);
        if (!field)
            throw std::logic_error("memEstoque has no field " + std::string(column.fieldName));
        fields.push_back(field);
        if (fields.size() > 1)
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
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const bool numbers = fields[i]->isNumeric() && !numbersMayNeedQuotes;
        if (runs.empty() || runs.back().numbers != numbers || !numbers)
            runs.push_back({i, i + 1, numbers});
        else
            runs.back().end = i + 1;
    }
    const auto line = [&](std::string& out, int row) {
        for (const Run& run : runs) {
            if (run.numbers) {
                const std::size_t at = out.size();
                out.resize(at + (run.end - run.begin) * room);
                char* o = out.data() + at;
                for (std::size_t i = run.begin; i < run.end; ++i) {
                    if (i > 0)
                        *o++ = ';';
                    if (!memEstoque.isNullAt(row, fields[i]->index())) // a null shows as nothing
                        o = fields[i]->writeDisplayTextAt(o, row);
                }
                out.resize(static_cast<std::size_t>(o - out.data()));
                continue;
            }
            if (run.begin > 0)
                out += ';';
            const stock::Field& field = *fields[run.begin];
            if (memEstoque.isNullAt(row, field.index()))
                continue;
            // A text field's display text is its stored text: no copy of it on the way.
            if (field.type() == stock::FieldType::String)
                appendTextField(out, memEstoque.textAt(row, field.index()));
            else
                appendField(out, memEstoque.displayTextAt(row, field));
        }
        out += '\n';
    };
    const int count = rows ? static_cast<int>(rows->size()) : memEstoque.recordCount();
    if (drain)
        drain(text);
    makeLines(
        count, [&](std::string& out, int i) { line(out, rows ? (*rows)[i] : i); },
        [&](std::string& part) {
            if (drain) {
                drain(part);
            } else {
                text += part;
                part.clear();
            }
        });
}

} // namespace

std::string reportField(std::string_view text)
{
    std::string field;
    appendField(field, text);
    return field;
}

std::string reportText(stock::MemTable& memEstoque, const ExportRows& what)
{
    std::string text;
    buildReport(text, {}, memEstoque, what);
    return text;
}

std::string reportText(stock::MemTable& memEstoque)
{
    return reportText(memEstoque, ExportRows{});
}

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
int g_stopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int signal)
{
    g_stopSignal = signal;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_stopPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the report the way a cancel ends a refresh: at once, with nothing
// on standard output. Their usual handling comes back with the object.
class StopSignals {
public:
    explicit StopSignals(std::function<void()> onStop)
    {
        if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("pipe2");
        g_stopSignal = 0;
        m_notifier = std::make_unique<QSocketNotifier>(g_stopPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [onStop] {
            char bytes[16];
            while (::read(g_stopPipe[0], bytes, sizeof bytes) > 0) {
            }
            onStop();
        });
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &m_previousInt);
        sigaction(SIGTERM, &action, &m_previousTerm);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &m_previousInt, nullptr);
        sigaction(SIGTERM, &m_previousTerm, nullptr);
        m_notifier.reset();
        ::close(g_stopPipe[0]);
        ::close(g_stopPipe[1]);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The exit status a shell gives for that signal: 130, 143.
    std::optional<int> stopStatus() const
    {
        if (g_stopSignal == 0)
            return std::nullopt;
        return 128 + g_stopSignal;
    }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previousInt {};
    struct sigaction m_previousTerm {};
};

} // namespace

int runReport(const std::string& settingsPath, std::ostream& out, std::ostream& err,
              const std::string& outputPath)
{
    // The refresh waits for its store threads in an event loop, as the window does.
    std::optional<QCoreApplication> application;
    int argc = 1;
    char name[] = "verificar-estoque";
    char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        application.emplace(argc, argv);
    // The application object has set every category from the environment: the C library's
    // number conversions stay plain ("3.1"); the texts take their separators from
    // stock::formatSettings.
    std::setlocale(LC_NUMERIC, "C");

    // Nothing reaches `out` before the whole refresh has succeeded.
    const auto failed = [&err](const std::string& text, int status) {
        err << text << '\n';
        err.flush();
        return status;
    };
    try {
        store::StockData data(settingsPath);
        ReportWindow window(err);
        refresh::StockRefresh refresh(data, window);
        StopSignals stopSignals([&refresh] { refresh.cancel(); });
        const auto stopped = [&] { return stopSignals.stopStatus(); };
        try {
            refresh.Button1Click();
        } catch (...) {
            if (const auto status = stopped())
                return *status;
            // A store's error rarely says which store: the next line does.
            if (!refresh.failedStore().empty())
                return failed(errorBoxText(std::current_exception()) + '\n' + refresh.failedStore(),
                              1);
            throw;
        }
        if (const auto status = stopped())
            return *status;
        // The whole refresh: by the same rule, its totals are the labels' figures.
        const ExportRows what{nullptr, window.warned()};
        if (!outputPath.empty()) {
            writeExport(outputPath, data.memEstoque, what);
            return 0;
        }
        // The refresh has succeeded: the report may go out as it is made.
        std::string text;
        text.reserve(80 * 1024);
        buildReport(
            text,
            [&](std::string& part) {
                if (!stopped() && out)
                    out.write(part.data(), static_cast<std::streamsize>(part.size()));
                part.clear();
            },
            data.memEstoque, what);
        if (const auto status = stopped())
            return *status;
    } catch (const ExportError& e) {
        return failed(e.what(), 1);
    } catch (const store::SettingsError& e) {
        // A missing or bad settings file is the caller's to mend, not a store that failed.
        return failed(errorBoxText(e), 2);
    } catch (...) {
        return failed(errorBoxText(std::current_exception()), 1);
    }
    out.flush();
    if (!out) {
        err << texts::kReportWriteFailed << '\n';
        return 1;
    }
    return 0;
}

} // namespace app
