#include "Connection.h"

#include "DatabaseError.h"
#include "Threads.h"
#include "Tls.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace store {

namespace {

// The texts a user sees when a store cannot be reached, in one place.

std::string socketErrorCode(int code)
{
    char text[40];
    std::snprintf(text, sizeof text, "%d($%X)", code, static_cast<unsigned>(code));
    return text;
}

// The system's text with its trailing full stops, blanks and line ends replaced by one full
// stop.
std::string describeSocketError(int code)
{
    std::string text = socketErrorText(code);
    while (!text.empty() &&
           (text.back() == '.' || text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text + ".";
}

std::string cannotConnectMessage(const std::string& host, int socketError)
{
    return "Cannot connect to server on host '" + host + "':\n" + describeSocketError(socketError) +
           "\nSocket Error Code: " + socketErrorCode(socketError);
}

std::string timedOutMessage(const std::string& host)
{
    return "Cannot connect to server on host '" + host + "': Connection timed out";
}

std::string unknownHostMessage(const std::string& host, int resolverError)
{
    return "Unknown host '" + host + "'.\nSocket Error Code: " + socketErrorCode(resolverError);
}

std::string noDescriptionMessage(const std::string& host, int code)
{
    return "Can't connect to MySQL server on '" + host + "' (" + std::to_string(code) + ")";
}

std::string lostConnectionMessage(std::optional<int> socketError)
{
    std::string text = "Lost connection to MySQL server during query";
    if (socketError && *socketError != 0)
        text += "\n" + describeSocketError(*socketError);
    return text;
}

// The socket error number the library put in its message: "... system error: 110" or
// "... (115)". Not always the real cause (see connectFailure).
std::optional<int> reportedSocketError(const std::string& message)
{
    const char* first = nullptr;
    const char* last = nullptr;
    if (const auto at = message.rfind("system error: "); at != std::string::npos) {
        first = message.data() + at + 14;
        last = message.data() + message.size();
    } else if (message.size() > 2 && message.back() == ')') {
        const auto open = message.rfind('(');
        if (open == std::string::npos)
            return std::nullopt;
        first = message.data() + open + 1;
        last = message.data() + message.size() - 1;
    } else {
        return std::nullopt;
    }
    int code = 0;
    const auto [end, ec] = std::from_chars(first, last, code);
    if (ec != std::errc() || end != last)
        return std::nullopt;
    return code;
}

DatabaseError connectFailure(MYSQL* mysql, const ConnectionSettings& settings,
                             const std::function<int()>& probeTcp)
{
    const unsigned code = mysql_errno(mysql);
    const std::string message = mysql_error(mysql);
    const auto reported = reportedSocketError(message);
    switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR: {
        if (reported == kSocketTimedOut)
            return DatabaseError(code, timedOutMessage(settings.server));
        // The library reports a refused connection with the errno of its non-blocking
        // connect (EINPROGRESS): one plain attempt tells the real cause.
        const int error = probeTcp();
        if (error == kSocketTimedOut)
            return DatabaseError(code, timedOutMessage(settings.server));
        if (error == 0) // reachable again by now: nothing better to say than the library
            return DatabaseError(code, noDescriptionMessage(settings.server, reported.value_or(0)));
        return DatabaseError(code, cannotConnectMessage(settings.server, error));
    }
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
        // The greeting or the login answer did not come within the connect time-out.
        if (reported == kSocketTimedOut)
            return DatabaseError(code, timedOutMessage(settings.server));
        return DatabaseError(code, lostConnectionMessage(reported));
    case CR_UNKNOWN_HOST:
        return DatabaseError(code, unknownHostMessage(settings.server, reported.value_or(0)));
    default: // the server's refusal: wrong password, host not allowed, no such database
        return DatabaseError(code, message);
    }
}

} // namespace

void Connection::MysqlCloser::operator()(MYSQL* mysql) const
{
    mysql_close(mysql); // sends the quit command; a dead socket is not an error here
}

Connection::Connection(std::string name) : m_name(std::move(name)) {}

Connection::~Connection()
{
    disconnect();
}

void Connection::setSettingsSource(std::function<ConnectionSettings()> source)
{
    m_settingsSource = std::move(source);
}

void Connection::setResolver(Resolver resolver)
{
    m_resolver = resolver ? std::move(resolver) : Resolver(systemResolver);
}

int Connection::systemResolver(const std::string& name, std::string& address)
{
    return resolveIPv4(name, address);
}

void Connection::connect()
{
    std::optional<ConnectionSettings> asked;
    if (m_mysql) {
        // The settings file is read at each refresh: a connection made for another server,
        // database, account, TLS mode or time-out is not the one asked for now.
        if (!m_settingsSource)
            return;
        asked = m_settingsSource();
        if (*asked == m_connectedWith)
            return;
        disconnect();
    }
    if (m_cancel)
        throw Cancelled();
    if (!m_settingsSource)
        throw SettingsError("The connection " + m_name + " has no settings.");
    const ConnectionSettings settings = asked ? std::move(*asked) : m_settingsSource();

    std::string address;
    if (const int error = resolve(settings.server, address); error != 0)
        throw DatabaseError(CR_UNKNOWN_HOST, unknownHostMessage(settings.server, error));

    Handle mysql(mysql_init(nullptr));
    if (!mysql)
        throw DatabaseError(CR_OUT_OF_MEMORY, "Out of memory");
    // The connect time-out bounds the TCP connect and each read of the login exchange; the
    // read time-out each later wait for the server. Non-blocking calls, so that wait() can
    // hear a cancel.
    const unsigned connectTimeout = static_cast<unsigned>(settings.connectTimeout);
    const unsigned readTimeout = static_cast<unsigned>(settings.readTimeout);
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    const my_bool reconnect = 0;
    mysql_optionsv(mysql.get(), MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(mysql.get(), MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_optionsv(mysql.get(), MYSQL_OPT_WRITE_TIMEOUT, &readTimeout);
    mysql_optionsv(mysql.get(), MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(mysql.get(), MYSQL_OPT_RECONNECT, &reconnect);
    mysql_optionsv(mysql.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    tls::setOptions(mysql.get(), settings);
    if (mysql_optionsv(mysql.get(), MYSQL_OPT_NONBLOCK, nullptr) != 0)
        throw DatabaseError(CR_OUT_OF_MEMORY, "Out of memory");

    m_interruption = Interruption::None;
    m_readTimeoutMs = settings.readTimeout * 1000;
    // The socket that cancel() may shut down is withdrawn before the handle closes it, so a
    // number the system gives out again is never touched.
    struct Unpublish {
        Connection& connection;
        ~Unpublish()
        {
            if (!connection.m_mysql)
                connection.unpublishSocket();
        }
    } unpublish{*this};
    MYSQL* connected = nullptr;
    int status =
        mysql_real_connect_start(&connected, mysql.get(), tls::loginHost(settings, address).c_str(),
                                 settings.username.c_str(), settings.password.c_str(),
                                 settings.database.c_str(), settings.port, nullptr, 0);
    while (status != 0)
        status = mysql_real_connect_cont(&connected, mysql.get(), wait(mysql.get(), status));
    if (!connected) {
        const Interruption why = std::exchange(m_interruption, Interruption::None);
        if (why == Interruption::Cancelled || m_cancel) // m_cancel: the socket was shut down
            throw Cancelled();
        if (why == Interruption::TimedOut)
            throw DatabaseError(mysql_errno(mysql.get()), timedOutMessage(settings.server));
        if (tls::isTlsFailure(mysql.get()))
            throw tls::tlsFailure(mysql.get(), m_name, settings);
        const DatabaseError error = connectFailure(mysql.get(), settings, [&] {
            return probeTcp(address, settings.port, settings.connectTimeout);
        });
        throw DatabaseError(error.code(), tls::withoutPassword(error.what(), settings.password));
    }

    m_mysql = std::move(mysql);
    m_connectedWith = settings;
    if (!m_published) // a connect that never had to wait
        publishSocket(m_mysql.get());
    // Over TLS the library reads with SSL_read on the socket as it is, blocking after the
    // login: non-blocking, SSL_read hands each wait back to wait(), as reads in clear do.
    if (mysql_get_ssl_cipher(m_mysql.get()) != nullptr)
        setNonBlocking(mysql_get_socket(m_mysql.get()));
    try {
        tls::checkSession(m_mysql.get(), m_name, settings);
        sendAfterLogin();
    } catch (...) {
        disconnect();
        throw;
    }
}

// A name lookup may hang on an unreachable DNS server for longer than a cancel may wait,
// and cannot be interrupted: it runs on a thread of its own, which a cancel leaves to end
// by itself.
int Connection::resolve(const std::string& name, std::string& address)
{
    struct Lookup {
        std::mutex mutex;
        bool done = false;
        int error = 0;
        std::string address;
    };
    auto lookup = std::make_shared<Lookup>();
    runDetached([lookup, wake = m_wake, resolver = m_resolver, name] {
        std::string found;
        const int error = resolver(name, found);
        {
            std::lock_guard lock(lookup->mutex);
            lookup->done = true;
            lookup->error = error;
            lookup->address = std::move(found);
        }
        wake->wake();
    });
    for (;;) {
        {
            std::lock_guard lock(lookup->mutex);
            if (lookup->done) {
                address = lookup->address;
                return lookup->error;
            }
        }
        if (waitFor(-1, {}, -1) == Readiness::Cancelled)
            throw Cancelled();
    }
}

// What every session needs before its first statement.
void Connection::sendAfterLogin()
{
    MYSQL* mysql = m_mysql.get();
    static const std::string setNames = "SET NAMES 'utf8mb4'";
    int failed = 0;
    complete(mysql_real_query_start(&failed, mysql, setNames.data(), setNames.size()),
             [&](int events) { return mysql_real_query_cont(&failed, mysql, events); });
    if (failed)
        throwStatementError();
    // The program only reads: the server refuses any write in this session.
    static const std::string readOnly = "SET SESSION TRANSACTION READ ONLY";
    complete(mysql_real_query_start(&failed, mysql, readOnly.data(), readOnly.size()),
             [&](int events) { return mysql_real_query_cont(&failed, mysql, events); });
    if (failed)
        throwStatementError();
    // Reads must see every change committed on the server: never sit in a transaction.
    if (!(mysql->server_status & SERVER_STATUS_AUTOCOMMIT)) {
        my_bool refused = 0;
        complete(mysql_autocommit_start(&refused, mysql, 1),
                 [&](int events) { return mysql_autocommit_cont(&refused, mysql, events); });
        if (refused)
            throwStatementError();
    }
}

void Connection::cancel()
{
    m_cancel = true;
    m_wake->wake();
    // For a read that does not go through wait() (the TLS handshake): it ends at once.
    std::lock_guard lock(m_socketMutex);
    if (m_socket >= 0)
        shutdownSocket(m_socket);
}

// On the connection's thread, at the first wait of a connect (the socket exists by then).
// A cancel that looked before is still heard: that wait sees m_cancel set. A connect that
// gets its greeting without a single wait reaches the handshake unpublished; a cancel then
// ends it only with the connect time-out.
void Connection::publishSocket(MYSQL* mysql)
{
    std::lock_guard lock(m_socketMutex);
    m_socket = mysql_get_socket(mysql);
    m_published = true;
}

void Connection::unpublishSocket()
{
    if (!m_published)
        return;
    std::lock_guard lock(m_socketMutex);
    m_socket = -1;
    m_published = false;
}

void Connection::resetCancel()
{
    m_cancel = false;
    m_wake->clear();
}

void Connection::throwIfCancelled()
{
    if (!m_cancel && m_interruption == Interruption::None)
        return;
    disconnect();
    throw Cancelled();
}

void Connection::interrupt()
{
    if (m_mysql)
        stopIo(m_mysql.get(), Interruption::Cancelled);
}

void Connection::stopIo(MYSQL* mysql, Interruption why)
{
    if (m_interruption == Interruption::None)
        m_interruption = why;
    // A socket still connecting may refuse this; its wait ends by the time-out passed on.
    shutdownSocket(mysql_get_socket(mysql));
}

// The events to resume a suspended call of the library with, once the socket is ready for
// what `status` asks, or with a time-out when its own time-out passes or a cancel comes.
int Connection::wait(MYSQL* mysql, int status)
{
    if (m_interruption != Interruption::None) // ending: every further wait ends at once
        return MYSQL_WAIT_TIMEOUT;
    if (!m_published)
        publishSocket(mysql);
    const SocketEvents events{.read = (status & MYSQL_WAIT_READ) != 0,
                              .write = (status & MYSQL_WAIT_WRITE) != 0,
                              .except = (status & MYSQL_WAIT_EXCEPT) != 0};
    // Over TLS the library asks for its reads without a time-out: the read time-out is ours.
    const int timeoutMs = status & MYSQL_WAIT_TIMEOUT
                              ? static_cast<int>(mysql_get_timeout_value_ms(mysql))
                              : m_readTimeoutMs;
    switch (waitFor(mysql_get_socket(mysql), events, timeoutMs)) {
    case Readiness::Ready:
        return status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT);
    case Readiness::TimedOut:
        stopIo(mysql, Interruption::TimedOut);
        return MYSQL_WAIT_TIMEOUT;
    case Readiness::Cancelled:
        break;
    }
    stopIo(mysql, Interruption::Cancelled);
    return MYSQL_WAIT_TIMEOUT;
}

// Waits for `fd` (-1: none) and the cancel signal together; timeoutMs < 0 waits without end.
Connection::Readiness Connection::waitFor(int fd, SocketEvents events, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (m_cancel)
            return Readiness::Cancelled;
        int left = -1;
        if (timeoutMs >= 0) {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            left = static_cast<int>(std::max<std::chrono::milliseconds::rep>(ms.count(), 0));
        }
        switch (m_wake->wait(fd, events, left)) {
        case SocketWake::Readiness::Ready:
            return Readiness::Ready;
        case SocketWake::Readiness::TimedOut:
            return Readiness::TimedOut;
        case SocketWake::Readiness::Woken: // a cancel, a finished lookup, or a stale signal
            if (m_cancel)
                return Readiness::Cancelled;
            if (fd < 0)
                return Readiness::Ready;
            break;
        }
    }
}

// One plain TCP connection attempt, to learn why the library's attempt failed. Returns 0
// when it connects, else the socket error.
int Connection::probeTcp(const std::string& address, unsigned port, int timeoutSeconds)
{
    for (;;) {
        if (const std::optional<int> error =
                store::probeTcp(address, port, timeoutSeconds * 1000, *m_wake))
            return *error;
        if (m_cancel)
            throw Cancelled();
    }
}

void Connection::disconnect()
{
    unpublishSocket();
    m_mysql.reset();
    m_interruption = Interruption::None;
}

void Connection::throwStatementError()
{
    throwStatementError(mysql_errno(m_mysql.get()), mysql_error(m_mysql.get()));
}

void Connection::throwStatementError(unsigned code, const std::string& message)
{
    if (m_cancel) { // whatever the error says: a cancel may have shut the socket down
        disconnect();
        throw Cancelled();
    }
    switch (std::exchange(m_interruption, Interruption::None)) {
    case Interruption::Cancelled:
        disconnect();
        throw Cancelled();
    case Interruption::TimedOut: // the server sent nothing for the whole read time-out
        disconnect();
        throw DatabaseError(code ? code : CR_SERVER_LOST, lostConnectionMessage(kSocketTimedOut));
    case Interruption::None:
        break;
    }
    switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
        disconnect();
        throw ConnectionLost(code, lostConnectionMessage(reportedSocketError(message)));
    case CR_SSL_CONNECTION_ERROR:
        // Over TLS a connection the server dropped reads as a TLS error ("unexpected eof
        // while reading"): the same lost connection as in clear.
        disconnect();
        throw ConnectionLost(CR_SERVER_LOST, lostConnectionMessage(std::nullopt));
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        disconnect();
        throw ConnectionLost(code, message);
    case 0:
        throw DatabaseError(CR_UNKNOWN_ERROR, "Unknown MySQL error");
    default:
        throw DatabaseError(code, message);
    }
}

} // namespace store
