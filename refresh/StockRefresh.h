#pragma once

#include "RunInbox.h"
#include "StockWindow.h"

#include <stock/StockTables.h>
#include <store/StockData.h>
#include <store/StoreReader.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QEventLoop;

namespace refresh {

// The "Atualizar" operation: reads both stores at once, each on a thread of its own, builds
// the new stock tables off-screen and, once the run has succeeded, shows them and the totals
// at once. Until then the window shows the previous result, and only the gauge moves.
class StockRefresh {
public:
    StockRefresh(store::StockData& data, StockWindow& window);
    ~StockRefresh();
    StockRefresh(const StockRefresh&) = delete;
    StockRefresh& operator=(const StockRefresh&) = delete;

    // One run; returns when it is over, the window's events flowing meanwhile. Returns false,
    // doing nothing, when called while a run is in progress (a click during the run). A run
    // that fails throws its error, a cancelled one returns quietly; either leaves the tables
    // and the totals as they were.
    bool Button1Click();
    bool running() const { return m_running; }

    // Ends the running run at once, if there is one: no message, nothing shown changes.
    void cancel();
    bool lastRunCancelled() const { return m_cancelled; }
    // After a run that a store's own error ended (it names no store): which store and where,
    // "Loja central (Central) em 127.0.0.1:3306". Empty after any other run.
    const std::string& failedStore() const { return m_failedStore; }

    // The gauge hears of the rows copied at most this often.
    static constexpr std::chrono::milliseconds kProgressInterval{10};

private:
    enum class BranchOutcome { Pending, Read, Unreachable, Failed };
    struct Run {
        std::uint64_t token = 0;
        // A read is over until it has started: one that never started reports nothing.
        bool branchOver = true;
        bool centralOver = true;
        std::exception_ptr branchError;
        bool branchCopyFailed = false;
        std::exception_ptr centralError;
    };

    // On the store threads.
    void copyBranchRows(store::Query& query);
    struct ProductCopy;
    void productRowsArrived(store::Query& query);
    void copyProductRows(store::Query& query);
    void finishProducts(store::Query& query);
    // Whether the branch rows are there to look up; nullopt while unknown, unless `wait`.
    std::optional<bool> branchOutcome(bool wait);
    void settleBranch(BranchOutcome outcome);

    // On the window's thread.
    void handle(const RunMessage& message);
    void waitUntil(const std::function<bool()>& condition);
    void endReads();

    store::StockData& m_data;
    StockWindow& m_window;
    stock::StockTables m_next; // the run's result, filled off-screen
    std::string m_nextLabel3;
    std::string m_nextLabel4;
    store::StoreReader m_branchReader;
    store::StoreReader m_centralReader;
    RunInbox m_inbox;

    bool m_running = false;
    bool m_cancelled = false;
    std::string m_failedStore;
    std::uint64_t m_lastToken = 0;
    Run m_run;
    QEventLoop* m_waiting = nullptr;
    bool m_branchCopyStarted = false; // the branch thread's own
    // The central thread's, during a run.
    std::unique_ptr<ProductCopy> m_productCopy;
    int m_productCountHint = 0; // products of the last run whose rows all came

    std::mutex m_branchMutex;
    std::condition_variable m_branchSettled;
    BranchOutcome m_branchOutcome = BranchOutcome::Pending;
};

} // namespace refresh
