#include "StoreReader.h"

#include "Connection.h"
#include "DatabaseError.h"
#include "Query.h"

#include <mysql.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <pthread.h>

namespace store {

void initClientLibrary()
{
    static const bool ready = [] {
        // No session of ours trusts the system's certificate authorities: the verifying modes
        // check the server against SslCa alone, the others check nothing. The client library
        // still has OpenSSL read the whole system bundle on every TLS connect, some fifty
        // milliseconds before the statement can go out; an empty bundle costs nothing.
        ::setenv("SSL_CERT_FILE", "/dev/null", 1);
        return mysql_library_init(0, nullptr, nullptr) == 0;
    }();
    if (!ready)
        throw std::runtime_error("Não consegui iniciar a biblioteca do cliente MySQL.");
}

StoreReader::StoreReader(Query& query) : m_query(query) {}

StoreReader::~StoreReader()
{
    if (m_thread.joinable()) {
        cancel();
        m_thread.join();
    }
}

void StoreReader::start(Step step, Done done, Query::RowsArrived arrived)
{
    if (m_thread.joinable())
        throw std::logic_error("StoreReader::start while a read is not waited for");
    m_query.connection().resetCancel();
    m_thread = std::thread([this, step = std::move(step), done = std::move(done),
                            arrived = std::move(arrived)] {
        // Interrupts belong to the main thread (the report ends on them); here they would
        // only break a read off with a misleading error.
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGHUP);
        sigaddset(&blocked, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        run(step, done, arrived);
        mysql_thread_end();
    });
}

void StoreReader::run(const Step& step, const Done& done, const Query::RowsArrived& arrived)
{
    std::exception_ptr outcome;
    try {
        if (m_query.connection().cancelRequested())
            throw Cancelled();
        if (m_query.active())
            m_query.refresh(arrived);
        else
            m_query.open(arrived);
        m_query.first();
        step(m_query);
    } catch (...) {
        // Taken out of the handler, so nothing on this thread holds the exception once
        // `done` has handed it over.
        outcome = std::current_exception();
    }
    // A cancel that came while the error was under way still makes the read a cancelled one.
    if (outcome && m_query.connection().cancelRequested())
        outcome = std::make_exception_ptr(Cancelled());
    done(std::move(outcome));
}

void StoreReader::cancel()
{
    m_query.connection().cancel();
}

bool StoreReader::cancelRequested() const
{
    return m_query.connection().cancelRequested();
}

void StoreReader::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace store
