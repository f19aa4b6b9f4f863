#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace store {

class Connection;

// Once per process, before any thread of a reader starts: the client library's own set-up.
void initClientLibrary();

// Reads one store on a thread of its own. While a read runs, only that thread uses the
// store's connection and queries; any other thread may only cancel it, which stops the
// thread's token and wakes the connection's wait.
class StoreReader {
public:
    explicit StoreReader(Connection& connection);
    ~StoreReader(); // cancels a running read and waits for its thread
    StoreReader(const StoreReader&) = delete;
    StoreReader& operator=(const StoreReader&) = delete;

    // Called last on the reader's thread with the outcome: null, or the exception that ended
    // the read (Cancelled after cancel()). It should only hand the outcome over.
    using Done = std::function<void(std::exception_ptr)>;

    // Starts `read` on the reader's thread; one that ran before must have been waited for.
    void start(std::function<void()> read, Done done);
    void cancel();                // any thread: the read ends with Cancelled
    bool cancelRequested() const; // for the read: stop when this turns true
    void wait();                  // returns once the thread is over

private:
    Connection& m_connection;
    std::jthread m_thread;
};

} // namespace store
