/*
 * Implements TcpSocket with BSD sockets, storing a file descriptor in the handle, where -1 is both
 * kNone and what socket and accept4 return on failure. Every descriptor is created with
 * SOCK_CLOEXEC, so it is not inherited across exec. Failing to bind, listen or read the port
 * throws, while a failed connect or accept gives an invalid socket. waitReadable wraps poll and
 * retries it when a signal interrupts it.
 */
#include "TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testsupport {

namespace {

// Port 0 asks bind for any free port, which onLoopback uses; the port is stored in network byte
// order, and text that inet_pton rejects throws.
sockaddr_in ipv4Address(const std::string& address, unsigned port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    return result;
}

// A descriptor fits in an int, so the cast back from intptr_t loses nothing, and kNone becomes -1.
int fdOf(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

} // namespace

TcpSocket TcpSocket::onLoopback()
{
    // If bind fails, result's destructor closes the descriptor while the exception unwinds.
    TcpSocket result(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = ipv4Address("127.0.0.1", 0);
    if (!result.valid() ||
        bind(fdOf(result.m_handle), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("no loopback port for a test socket");
    return result;
}

TcpSocket TcpSocket::connectedTo(const std::string& ipv4, unsigned port)
{
    const sockaddr_in target = ipv4Address(ipv4, port);
    // A failed connect closes the socket, so the caller sees valid() false rather than an
    // unconnected descriptor.
    TcpSocket result(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (result.valid() && ::connect(fdOf(result.m_handle),
                                    reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        result.close();
    return result;
}

TcpSocket TcpSocket::connecting(unsigned port)
{
    const sockaddr_in target = ipv4Address("127.0.0.1", port);
    // SOCK_NONBLOCK makes connect return at once while the attempt goes on; its result is ignored,
    // and the caller learns the outcome through waitReadable or later reads.
    TcpSocket result(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (result.valid())
        ::connect(fdOf(result.m_handle), reinterpret_cast<const sockaddr*>(&target), sizeof target);
    return result;
}

unsigned TcpSocket::port() const
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // For a socket bound to port 0, this reports the port the system picked.
    if (getsockname(fdOf(m_handle), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("a test socket without a port");
    return ntohs(address.sin_port);
}

void TcpSocket::listen(int backlog)
{
    if (::listen(fdOf(m_handle), backlog) != 0)
        throw std::runtime_error("a test socket cannot listen");
}

TcpSocket TcpSocket::accept()
{
    // accept4 sets SOCK_CLOEXEC on the new descriptor in the same call; its -1 on failure becomes
    // the invalid socket.
    return TcpSocket(accept4(fdOf(m_handle), nullptr, nullptr, SOCK_CLOEXEC));
}

long TcpSocket::receive(char* data, std::size_t size)
{
    return ::recv(fdOf(m_handle), data, size, 0);
}

bool TcpSocket::sendAll(const char* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a send to a peer that has gone into a -1 return instead of a SIGPIPE
        // that would end the test program.
        const ssize_t sent = ::send(fdOf(m_handle), data, size, MSG_NOSIGNAL);
        // A partial send that then fails returns false, and the caller cannot tell how much was
        // written.
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void TcpSocket::close()
{
    // Swapping in kNone first means a second close, or the destructor after close, does nothing.
    if (valid())
        ::close(fdOf(std::exchange(m_handle, kNone)));
}

std::vector<bool> TcpSocket::waitReadable(const std::vector<const TcpSocket*>& sockets,
                                          int timeoutMs)
{
    std::vector<pollfd> fds;
    for (const TcpSocket* socket : sockets) // poll passes over a negative descriptor
        fds.push_back({socket->valid() ? fdOf(socket->m_handle) : -1, POLLIN, 0});
    int ready;
    do {
        ready = poll(fds.data(), fds.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    std::vector<bool> readable(sockets.size(), false);
    // revents also carries POLLHUP and POLLERR, which poll reports unasked, so a peer's end or an
    // error counts as readable; on a timeout or a failure, every entry stays false.
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i)
        readable[i] = fds[i].revents != 0;
    return readable;
}

const SystemSocketErrors& systemSocketErrors()
{
    static const SystemSocketErrors errors{
        .unknownName = EAI_NONAME,
        .lookupFailed = EAI_AGAIN,
        .unknownNameCode = "-2($FFFFFFFE)",
        .refused = "Connection refused.\nSocket Error Code: 111($6F)",
        .timedOut = "Connection timed out.",
    };
    return errors;
}

} // namespace testsupport
