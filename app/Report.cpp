#include "Report.h"

#include "AppTexts.h"
#include "ErrorBox.h"
#include "ReportText.h"
#include "StockExport.h"
#include "StopSignals.h"

#include <refresh/RefreshJob.h>
#include <store/DatabaseError.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <clocale>

#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace app {

int runReport(const std::string& settingsPath, std::ostream& out, std::ostream& err,
              const std::string& outputPath)
{
    // The refresh's threads report to an event loop, as the window's do.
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
        refresh::RefreshJob job(settingsPath);
        std::shared_ptr<const refresh::StockResult> result;
        std::exception_ptr error;
        QEventLoop loop;
        // The branch's warning becomes its line, followed by the reason on the next; the run
        // goes on.
        QObject::connect(&job, &refresh::RefreshJob::branchMissing,
                         [&err](quint64, const QString& reason) {
                             err << texts::kBranchWarning << '\n';
                             if (!reason.isEmpty())
                                 err << reason.toStdString() << '\n';
                             err.flush();
                         });
        QObject::connect(&job, &refresh::RefreshJob::finished,
                         [&](quint64, std::shared_ptr<const refresh::StockResult> r) {
                             result = std::move(r);
                             loop.quit();
                         });
        QObject::connect(&job, &refresh::RefreshJob::failed, [&](quint64, std::exception_ptr e) {
            error = std::move(e);
            loop.quit();
        });
        StopSignals stopSignals([&job] { job.cancel(); });
        const auto stopped = [&] { return stopSignals.stopStatus(); };
        job.start();
        loop.exec();
        if (const auto status = stopped())
            return *status;
        if (error) {
            // A store's error rarely says which store: the next line does.
            if (!job.failedStore().empty())
                return failed(errorBoxText(error) + '\n' + job.failedStore(), 1);
            std::rethrow_exception(error);
        }
        // The whole refresh: by the same rule, its totals are the labels' figures.
        const ExportRows what{nullptr, !result->branchRead};
        if (!outputPath.empty()) {
            writeExport(outputPath, result->rows, what);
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
            result->rows, what);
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
