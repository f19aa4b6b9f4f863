#include "Report.h"

#include "AppTexts.h"
#include "ErrorBox.h"
#include "GridColumns.h"
#include "ReportWindow.h"
#include "StockExport.h"

#include <refresh/StockRefresh.h>
#include <stock/MemTable.h>
#include <store/DatabaseError.h>
#include <store/StockData.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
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

// Builds the report into `text`, handing it to `drain` whenever it has grown past a few
// pages, so a large report is never held whole.
void buildReport(std::string& text, const std::function<void(std::string&)>& drain,
                 stock::MemTable& memEstoque, const std::string& label3Caption,
                 const std::string& label4Caption, const std::vector<int>* rows)
{
    text += "TOTAL VALOR DE CUSTO;";
    appendField(text, label3Caption);
    text += "\nTOTAL VALOR DE VENDA;";
    appendField(text, label4Caption);
    text += "\n\n";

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

    constexpr std::size_t kDrainAt = 64 * 1024;
    const auto line = [&](int row) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                text += ';';
            const stock::Field& field = *fields[i];
            // A text field's display text is its stored text: no copy of it on the way.
            if (field.type() == stock::FieldType::String)
                appendField(text, memEstoque.isNullAt(row, field.index())
                                      ? std::string_view()
                                      : memEstoque.textAt(row, field.index()));
            else
                appendField(text, memEstoque.displayTextAt(row, field));
        }
        text += '\n';
        if (drain && text.size() >= kDrainAt)
            drain(text);
    };
    if (rows) {
        for (const int row : *rows)
            line(row);
    } else {
        const int count = memEstoque.recordCount();
        for (int row = 0; row < count; ++row)
            line(row);
    }
    if (drain)
        drain(text);
}

} // namespace

std::string reportField(std::string_view text)
{
    std::string field;
    appendField(field, text);
    return field;
}

std::string reportText(stock::MemTable& memEstoque, const std::string& label3Caption,
                       const std::string& label4Caption, const std::vector<int>* rows)
{
    std::string text;
    buildReport(text, {}, memEstoque, label3Caption, label4Caption, rows);
    return text;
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
            throw;
        }
        if (const auto status = stopped())
            return *status;
        if (!outputPath.empty()) {
            writeExport(outputPath, data.memEstoque, nullptr,
                        {window.label3Caption(), window.label4Caption()});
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
            data.memEstoque, window.label3Caption(), window.label4Caption(), nullptr);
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
