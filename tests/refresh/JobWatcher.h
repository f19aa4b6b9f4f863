#pragma once

#include <refresh/RefreshJob.h>
#include <store/DatabaseError.h>

#include <QEventLoop>
#include <QScopedValueRollback>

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
                             end();
                         });
        QObject::connect(&job, &refresh::RefreshJob::failed, [this](quint64, std::exception_ptr e) {
            error = std::move(e);
            gaugeProgress = 0;
            end();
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
        // A loop that the outcome quits: Windows' processEvents, told to wait, waits for one
        // more message even after it has delivered the outcome.
        QEventLoop loop;
        const QScopedValueRollback running(runLoop, &loop);
        while (!over)
            loop.exec();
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

    void end()
    {
        over = true;
        if (runLoop)
            runLoop->quit();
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
    QEventLoop* runLoop = nullptr; // the loop of the run waited for
    std::exception_ptr error;
};
