#pragma once

#include <refresh/RefreshJob.h>
#include <store/DatabaseError.h>

#include <QEventLoop>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Follows a RefreshJob as a window does: the gauge (empty at each start, and after a run that
// failed or was cancelled), both totals, the warnings, the result.
struct JobWatcher {
    explicit JobWatcher(refresh::RefreshJob& job) : job(job)
    {
        QObject::connect(&job, &refresh::RefreshJob::progress,
                         [this](quint64, int done, int total) {
                             gaugeMax = total;
                             gaugeProgress = std::clamp(done, 0, gaugeMax);
                         });
        QObject::connect(&job, &refresh::RefreshJob::branchMissing,
                         [this](quint64, const QString& reason) {
                             warnings.push_back(reason.toStdString());
                             if (onWarning)
                                 onWarning();
                         });
        QObject::connect(&job, &refresh::RefreshJob::finished,
                         [this](quint64, std::shared_ptr<const refresh::StockResult> r) {
                             result = std::move(r);
                             label3 = result->totalCusto.text();
                             label4 = result->totalVenda.text();
                             over = true;
                         });
        QObject::connect(&job, &refresh::RefreshJob::failed, [this](quint64, std::exception_ptr e) {
            error = std::move(e);
            gaugeProgress = 0;
            over = true;
        });
    }

    // One run, waited for: false, starting nothing, while one is under way; a failed run
    // throws its error, a cancelled one returns with lastRunCancelled set.
    bool Button1Click()
    {
        const quint64 token = job.start();
        if (token == 0)
            return false;
        gaugeVisible = true;
        gaugeProgress = 0;
        over = false;
        error = nullptr;
        lastRunCancelled = false;
        while (!over)
            QEventLoop().processEvents(QEventLoop::WaitForMoreEvents);
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const store::Cancelled&) {
                lastRunCancelled = true;
                return true;
            }
        }
        return true;
    }

    int gaugePercent() const { return gaugeMax == 0 ? 0 : int(gaugeProgress * 100.0 / gaugeMax); }

    refresh::RefreshJob& job;
    bool gaugeVisible = false;
    int gaugeMax = 100;
    int gaugeProgress = 0;
    std::string label3 = "0,00";
    std::string label4 = "0,00";
    std::vector<std::string> warnings; // the reasons
    std::function<void()> onWarning;   // runs while the warning is up
    std::shared_ptr<const refresh::StockResult> result;
    bool lastRunCancelled = false;
    bool over = true;
    std::exception_ptr error;
};
