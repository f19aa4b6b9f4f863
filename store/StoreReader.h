#pragma once

#include "Query.h"

#include <exception>
#include <functional>
#include <thread>

namespace store {


// Once per process, before any thread of a reader starts: the client library's own set-up.
void initClientLibrary();

// Reads one store on a thread of its own: the query runs (connecting when needed, the
// statement, every row), then the caller's step, on that thread. While a read runs, only
// that thread uses the query and its connection; any other thread may only cancel it.
class StoreReader {
public:
    explicit StoreReader(Query& query);
    ~StoreReader(); // cancels a running read and waits for its thread
    StoreReader(const StoreReader&) = delete;
    StoreReader& operator=(const StoreReader&) = delete;

    using Step = std::function<void(Query&)>;
    // Called last on the reader's thread with the outcome: null, or the exception that ended
    // the read (Cancelled after cancel()). It should only hand the outcome over.
    using Done = std::function<void(std::exception_ptr)>;

    // Starts a read; one that ran before must have been waited for. `arrived`, when given,
    // hears of the rows while they arrive (Query::RowsArrived), before `step` runs.
    void start(Step step, Done done, Query::RowsArrived arrived = {});
    void cancel();                // any thread: the read ends with Cancelled
    bool cancelRequested() const; // for the step: stop when this turns true
    void wait();                  // returns once the thread is over

private:
    void run(const Step& step, const Done& done, const Query::RowsArrived& arrived);

    Query& m_query;
    std::thread m_thread;
};

} // namespace store
