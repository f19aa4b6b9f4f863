#include "Connection.h"

#include "DatabaseError.h"
#include "Tls.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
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

// strerror's text with its trailing full stops and blanks replaced by one full stop.
std::string describeSocketError(int code)
{
    char buffer[256];
    std::string text = strerror_r(code, buffer, sizeof buffer);
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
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

// One plain TCP connection attempt, to learn why the library's attempt failed: the library
// reports a refused connection with the errno of its non-blocking connect (EINPROGRESS).
// Returns 0 when it connects, else the socket error.
int probeTcp(const std::string& address, unsigned port, int timeoutSeconds)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1)
        return EINVAL;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            const int ready = poll(&wait, 1, timeoutSeconds * 1000);
            if (ready == 0) {
                error = ETIMEDOUT;
            } else if (ready < 0) {
                error = errno;
            } else {
                socklen_t size = sizeof error;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            }
        }
    }
    ::close(fd);
    return error;
}

DatabaseError connectFailure(MYSQL* mysql, const ConnectionSettings& settings,
                             const std::string& address)
{
    const unsigned code = mysql_errno(mysql);
    const std::string message = mysql_error(mysql);
    const auto reported = reportedSocketError(message);
    switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR: {
        if (reported == ETIMEDOUT)
            return DatabaseError(code, timedOutMessage(settings.server));
        const int error = probeTcp(address, settings.port, settings.connectTimeout);
        if (error == ETIMEDOUT)
            return DatabaseError(code, timedOutMessage(settings.server));
        if (error == 0) // reachable again by now: nothing better to say than the library
            return DatabaseError(code, noDescriptionMessage(settings.server, reported.value_or(0)));
        return DatabaseError(code, cannotConnectMessage(settings.server, error));
    }
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
        // The greeting or the login answer did not come within the connect time-out.
        if (reported == ETIMEDOUT)
            return DatabaseError(code, timedOutMessage(settings.server));
        return DatabaseError(code, lostConnectionMessage(reported));
    case CR_UNKNOWN_HOST:
        return DatabaseError(code, unknownHostMessage(settings.server, reported.value_or(0)));
    default: // the server's refusal: wrong password, host not allowed, no such database
        return DatabaseError(code, message);
    }
}

struct MysqlCloser {
    void operator()(MYSQL* mysql) const { mysql_close(mysql); }
};

} // namespace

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
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error = getaddrinfo(name.c_str(), nullptr, &hints, &found); error != 0)
        return error;
    char text[INET_ADDRSTRLEN] = {};
    const auto* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    inet_ntop(AF_INET, &first->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    address = text;
    return 0;
}

void Connection::connect()
{
    if (m_mysql)
        return;
    if (m_cancel)
        throw Cancelled();
    if (!m_settingsSource)
        throw SettingsError("The connection " + m_name + " has no settings.");
    const ConnectionSettings settings = m_settingsSource();

    std::string address;
    if (const int error = m_resolver(settings.server, address); error != 0)
        throw DatabaseError(CR_UNKNOWN_HOST, unknownHostMessage(settings.server, error));

    std::unique_ptr<MYSQL, MysqlCloser> mysql(mysql_init(nullptr));
    if (!mysql)
        throw DatabaseError(CR_OUT_OF_MEMORY, "Out of memory");
    // The connect time-out also bounds each read of the login exchange. No read time-out:
    // a running statement takes as long as the server needs.
    const unsigned timeout = static_cast<unsigned>(settings.connectTimeout);
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    const my_bool reconnect = 0;
    mysql_optionsv(mysql.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_optionsv(mysql.get(), MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(mysql.get(), MYSQL_OPT_RECONNECT, &reconnect);
    mysql_optionsv(mysql.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    tls::setOptions(mysql.get(), settings);

    if (!mysql_real_connect(mysql.get(), tls::loginHost(settings, address).c_str(),
                            settings.username.c_str(), settings.password.c_str(),
                            settings.database.c_str(), settings.port, nullptr, 0)) {
        if (tls::isTlsFailure(mysql.get()))
            throw tls::tlsFailure(mysql.get(), m_name, settings);
        const DatabaseError error = connectFailure(mysql.get(), settings, address);
        throw DatabaseError(error.code(), tls::withoutPassword(error.what(), settings.password));
    }

    m_mysql = mysql.release();
    try {
        tls::checkSession(m_mysql, m_name, settings);
        static const std::string setNames = "SET NAMES 'utf8mb4'";
        if (mysql_real_query(m_mysql, setNames.data(), setNames.size()) != 0)
            throwStatementError();
        // The program only reads: the server refuses any write in this session.
        static const std::string readOnly = "SET SESSION TRANSACTION READ ONLY";
        if (mysql_real_query(m_mysql, readOnly.data(), readOnly.size()) != 0)
            throwStatementError();
        // Reads must see every change committed on the server: never sit in a transaction.
        if (!(m_mysql->server_status & SERVER_STATUS_AUTOCOMMIT) && mysql_autocommit(m_mysql, 1))
            throwStatementError();
    } catch (...) {
        disconnect();
        throw;
    }
}

void Connection::cancel()
{
    m_cancel = true;
}

void Connection::resetCancel()
{
    m_cancel = false;
}

void Connection::disconnect()
{
    if (m_mysql)
        mysql_close(m_mysql); // sends the quit command; a dead socket is not an error here
    m_mysql = nullptr;
}

void Connection::throwStatementError()
{
    throwStatementError(mysql_errno(m_mysql), mysql_error(m_mysql));
}

void Connection::throwStatementError(unsigned code, const std::string& message)
{
    switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
        disconnect();
        throw DatabaseError(code, lostConnectionMessage(reportedSocketError(message)));
    case CR_SSL_CONNECTION_ERROR:
        // Over TLS a connection the server dropped reads as a TLS error ("unexpected eof
        // while reading"): the same lost connection as in clear.
        disconnect();
        throw DatabaseError(CR_SERVER_LOST, lostConnectionMessage(std::nullopt));
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        disconnect();
        throw DatabaseError(code, message);
    case 0:
        throw DatabaseError(CR_UNKNOWN_ERROR, "Unknown MySQL error");
    default:
        throw DatabaseError(code, message);
    }
}

} // namespace store
