#include "StoreReader.h"

#include "Connection.h"
#include "DatabaseError.h"
#include "Threads.h"

#include <mysql.h>

#include <stdexcept>

namespace store {

void initClientLibrary()
{
    static const bool ready = mysql_library_init(0, nullptr, nullptr) == 0;
    if (!ready)
        throw std::runtime_error("Não consegui iniciar a biblioteca do cliente MySQL.");
}

StoreReader::StoreReader(Connection& connection) : m_connection(connection) {}

StoreReader::~StoreReader()
{
    cancel();
    wait();
}

void StoreReader::start(std::function<void()> read, Done done)
{
    if (m_thread.joinable())
        throw std::logic_error("StoreReader::start while a read is not waited for");
    m_connection.resetCancel();
    m_thread =
        std::jthread([this, read = std::move(read), done = std::move(done)](std::stop_token stop) {
            keepStopSignalsOffThisThread();
            const std::stop_callback wake(stop, [this] { m_connection.cancel(); });
            std::exception_ptr outcome;
            try {
                if (m_connection.cancelRequested())
                    throw Cancelled();
                read();
            } catch (...) {
                // Taken out of the handler, so nothing on this thread holds the exception once
                // `done` has handed it over.
                outcome = std::current_exception();
            }
            // A cancel that came while the error was under way still makes the read a cancelled
            // one.
            if (outcome && m_connection.cancelRequested())
                outcome = std::make_exception_ptr(Cancelled());
            done(std::move(outcome));
            mysql_thread_end();
        });
}

void StoreReader::cancel()
{
    if (m_thread.joinable())
        m_thread.request_stop();
}

bool StoreReader::cancelRequested() const
{
    return m_connection.cancelRequested();
}

void StoreReader::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace store
