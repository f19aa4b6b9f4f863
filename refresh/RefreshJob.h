#pragma once

#include "StockResult.h"

#include <store/StockData.h>
#include <store/StoreReader.h>

#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <string>

namespace refresh {

// The "Atualizar" operation: reads both stores at once, each on a thread of its own, merges
// the branch's stock into the central products by code, applies the calculation rule and
// sums the totals, all off the UI thread. The outcome comes back as one signal on the
// thread that made the job: finished() with the whole result, or failed(). Every signal
// carries the run's token; nothing is shown or changed before the outcome.
class RefreshJob : public QObject {
    Q_OBJECT
public:
    explicit RefreshJob(std::string settingsPath, QObject* parent = nullptr);
    ~RefreshJob() override; // cancels a running run and waits for its threads

    store::StockData& stores() { return m_stores; }
    // The window's grid wants its search texts and sort keys made with the result.
    void setMakeGridKeys(bool make) { m_makeGridKeys = make; }

    // Starts a run and returns its token; returns 0, starting nothing, while a run is under
    // way. A damaged settings file throws store::SettingsError here, before any store is tried.
    quint64 start();
    // Ends the running run at once, if there is one: it fails with store::Cancelled.
    void cancel();
    bool running() const { return m_run != nullptr; }
    // After a run that a store's own error ended (it names no store): which store and where,
    // "Loja central (Central) em 127.0.0.1:3306". Empty after any other run.
    const std::string& failedStore() const { return m_failedStore; }

    // The progress signal comes at most this often.
    static constexpr std::chrono::milliseconds kProgressInterval{10};

signals:
    // Product rows read so far, against the number expected (the last run's count, or the
    // branch's), short of it until the last one has come.
    void progress(quint64 token, int done, int total);
    // The branch could not be read; the run goes on with the central store alone.
    void branchMissing(quint64 token, const QString& reason);
    void finished(quint64 token, std::shared_ptr<const refresh::StockResult> result);
    // The error that ended the run; store::Cancelled after cancel().
    void failed(quint64 token, std::exception_ptr error);

private:
    struct Run;
    void readBranch(Run& run);
    void readProducts(Run& run);
    void wake();
    // On the job's thread: what the run's threads have handed over since the last time.
    Q_INVOKABLE void deliver();

    store::StockData m_stores;
    store::StoreReader m_branchReader{m_stores.Voradive};
    store::StoreReader m_centralReader{m_stores.Central};
    bool m_makeGridKeys = false;
    quint64 m_lastToken = 0;
    int m_lastCount = 0;        // products of the last run that read them all
    std::shared_ptr<Run> m_run; // the run under way
    bool m_cancelled = false;
    std::string m_centralAddress; // "server:port" of the run under way
    std::string m_failedStore;
    bool m_branchHeard = false;
    bool m_inWarning = false;
};

} // namespace refresh
