#pragma once

#include "SocketWake.h"
#include "StoreSettings.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct st_mysql;

namespace store {

// A connection to one store's MySQL server. Connects when one of its queries first needs
// it, stays connected until destroyed (sends the quit command, ignores errors) or until its
// settings change: a connection made with other settings is closed and made anew.
//
// Used by one thread at a time; only cancel(), resetCancel() and cancelRequested() may be
// called from any other thread. Every wait on the server goes through the library's
// non-blocking calls and wait(), which listens for the cancel's wake-up (SocketWake), so a
// cancel is heard in the middle of any of them. The library's TLS handshake reads on a
// blocking socket, out of wait()'s reach: a cancel also shuts the socket down, which ends
// that read at once.
class Connection {
public:
    explicit Connection(std::string name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& name() const { return m_name; }

    // Asked for the settings at each connect, so a settings error surfaces when the
    // connection is needed (it may throw SettingsError), a kept one included.
    void setSettingsSource(std::function<ConnectionSettings()> source);

    // Turns a server name into its first IPv4 address in dotted form. Returns 0, or the
    // resolver's error code (getaddrinfo's EAI_*) when the name cannot be resolved.
    using Resolver = std::function<int(const std::string& name, std::string& address)>;
    static int systemResolver(const std::string& name, std::string& address);
    // Tests put their own resolver here, so no name ever reaches the real DNS. It is called
    // on a thread of its own.
    void setResolver(Resolver resolver);

    bool connected() const { return m_mysql != nullptr; }
    // Keeps a connection made with the settings the source gives now; else connects.
    // Throws DatabaseError or Cancelled; stays closed on failure.
    void connect();
    void disconnect(); // quit and close, errors ignored
    st_mysql* handle() const { return m_mysql.get(); }

    // From any thread: ends the connect, statement or fetch running on this connection's
    // thread at once, and any started before resetCancel(), with Cancelled. The connection
    // is dropped; the next use connects again.
    void cancel();
    void resetCancel();
    bool cancelRequested() const { return m_cancel.load(); }

    // For the queries. Drives a non-blocking call of the library to its end: `status` is
    // what its _start returned, `resume(events)` calls its _cont. A cancel or a time-out
    // resumes it with a time-out, so it ends with an error that throwStatementError()
    // then turns into Cancelled or the time-out's message.
    template <class Resume> void complete(int status, Resume resume)
    {
        while (status != 0)
            status = resume(wait(m_mysql.get(), status));
    }
    // Throws Cancelled, dropping the connection, when a cancel has been asked for or has
    // already ended the connection's I/O.
    void throwIfCancelled();
    // Ends the connection's I/O at once: every further read fails, every wait returns.
    void interrupt();

    // For the queries: raises the error of the statement that just failed on handle(). A
    // broken connection is closed first, so the next query connects again; a connection
    // the server dropped raises ConnectionLost.
    [[noreturn]] void throwStatementError();
    [[noreturn]] void throwStatementError(unsigned code, const std::string& message);

private:
    enum class Interruption { None, Cancelled, TimedOut };
    enum class Readiness { Ready, TimedOut, Cancelled };

    int resolve(const std::string& name, std::string& address);
    void sendAfterLogin();
    int wait(st_mysql* mysql, int status);
    Readiness waitFor(int fd, SocketEvents events, int timeoutMs);
    int probeTcp(const std::string& address, unsigned port, int timeoutSeconds);
    void stopIo(st_mysql* mysql, Interruption why);
    void publishSocket(st_mysql* mysql);
    void unpublishSocket();

    struct MysqlCloser {
        void operator()(st_mysql* mysql) const;
    };
    using Handle = std::unique_ptr<st_mysql, MysqlCloser>;

    std::string m_name;
    std::function<ConnectionSettings()> m_settingsSource;
    Resolver m_resolver = systemResolver;
    Handle m_mysql;
    ConnectionSettings m_connectedWith;               // what m_mysql was made with
    Interruption m_interruption = Interruption::None; // why the current I/O was ended
    std::atomic<bool> m_cancel{false};
    // What cancel() signals; every wait listens for it. Shared with name lookups that may
    // outlive the connection.
    std::shared_ptr<SocketWake> m_wake = std::make_shared<SocketWake>();
    int m_readTimeoutMs = -1; // for the waits the library leaves without a time-out (TLS)
    bool m_published = false; // m_socket holds this handle's socket (this thread's view)
    std::mutex m_socketMutex;
    int m_socket = -1; // what cancel() shuts down; -1 once the handle may close it
};

} // namespace store
