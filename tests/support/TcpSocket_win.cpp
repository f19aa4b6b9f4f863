/*
 * Implements TcpSocket over Winsock, keeping a SOCKET in the intptr_t handle. Every socket is made
 * through newSocket, which starts Winsock for the process before its first use. As on the POSIX
 * side, failing to bind, listen or read the port throws, while a failed connect or accept gives an
 * invalid socket. waitReadable passes only valid sockets to WSAPoll and maps the answers back by
 * index. systemSocketErrors builds its texts from the store library's formatting of Winsock codes.
 */
#include "TcpSocket.h"

#include <store/SocketWake.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>
#include <string_view>

namespace testsupport {

namespace {

// Winsock is started once for the test program and left running to its end.
void startWinsock()
{
    // A function-local static runs the lambda only once; if WSAStartup fails, the exception leaves
    // the static uninitialized, so the next call tries again.
    static const bool started = [] {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            throw std::runtime_error("WSAStartup failed");
        return true;
    }();
    (void)started;
}

sockaddr_in ipv4Address(const std::string& address, unsigned port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<u_short>(port));
    if (inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    return result;
}

SOCKET socketOf(std::intptr_t handle)
{
    // SOCKET is an unsigned pointer-sized integer, so INVALID_SOCKET turns into -1 in intptr_t,
    // which is kNone, and converts back unchanged.
    return static_cast<SOCKET>(handle);
}

std::intptr_t newSocket()
{
    startWinsock();
    // Every socket creation calls startWinsock first, which costs only a check of its static after
    // the first call.
    return static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}

// The system's text for a Winsock code as a store's message ends it: one full stop.
std::string sentence(int code)
{
    // Trailing full stops, spaces and line ends are stripped before one '.' is added, so a system
    // text ending in ".\r\n" ends in a single '.'.
    std::string text = store::socketErrorText(code);
    while (!text.empty() && std::string_view(". \r\n").find(text.back()) != std::string::npos)
        text.pop_back();
    return text + ".";
}

} // namespace

TcpSocket TcpSocket::onLoopback()
{
    // If bind fails, result's destructor closes the socket while the exception unwinds.
    TcpSocket result(newSocket());
    sockaddr_in address = ipv4Address("127.0.0.1", 0);
    if (!result.valid() ||
        bind(socketOf(result.m_handle), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("no loopback port for a test socket");
    return result;
}

TcpSocket TcpSocket::connectedTo(const std::string& ipv4, unsigned port)
{
    const sockaddr_in target = ipv4Address(ipv4, port);
    TcpSocket result(newSocket());
    // A failed connect closes the socket, so valid() reports the failure.
    if (result.valid() && ::connect(socketOf(result.m_handle),
                                    reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        result.close();
    return result;
}

TcpSocket TcpSocket::connecting(unsigned port)
{
    const sockaddr_in target = ipv4Address("127.0.0.1", port);
    TcpSocket result(newSocket());
    // FIONBIO set to 1 makes connect return at once while the attempt goes on; if the ioctl fails,
    // no connect is started and an unconnected socket is returned.
    u_long nonBlocking = 1;
    if (result.valid() && ioctlsocket(socketOf(result.m_handle), FIONBIO, &nonBlocking) == 0)
        ::connect(socketOf(result.m_handle), reinterpret_cast<const sockaddr*>(&target),
                  sizeof target);
    return result;
}

unsigned TcpSocket::port() const
{
    sockaddr_in address{};
    int size = sizeof address;
    if (getsockname(socketOf(m_handle), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("a test socket without a port");
    return ntohs(address.sin_port);
}

void TcpSocket::listen(int backlog)
{
    if (::listen(socketOf(m_handle), backlog) != 0)
        throw std::runtime_error("a test socket cannot listen");
}

TcpSocket TcpSocket::accept()
{
    return TcpSocket(static_cast<std::intptr_t>(::accept(socketOf(m_handle), nullptr, nullptr)));
}

long TcpSocket::receive(char* data, std::size_t size)
{
    // Winsock takes an int length, so size is narrowed; a failure returns SOCKET_ERROR, which is
    // -1 and matches the header's "< 0".
    return ::recv(socketOf(m_handle), data, static_cast<int>(size), 0);
}

bool TcpSocket::sendAll(const char* data, std::size_t size)
{
    while (size > 0) {
        // A failed send returns SOCKET_ERROR and ends the loop with false; a partial send that
        // then fails leaves an unknown amount written.
        const int sent = ::send(socketOf(m_handle), data, static_cast<int>(size), 0);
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
        closesocket(socketOf(std::exchange(m_handle, kNone)));
}

std::vector<bool> TcpSocket::waitReadable(const std::vector<const TcpSocket*>& sockets,
                                          int timeoutMs)
{
    // WSAPoll is given only real sockets.
    std::vector<WSAPOLLFD> fds;
    // which[k] is the index in sockets of fds[k], so the answers land in their callers' positions.
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        if (sockets[i]->valid()) {
            fds.push_back({socketOf(sockets[i]->m_handle), POLLRDNORM, 0});
            which.push_back(i);
        }
    }
    std::vector<bool> readable(sockets.size(), false);
    // With no valid socket, the result comes back all false at once, without waiting out
    // timeoutMs; a timeout (0) or SOCKET_ERROR also leaves every entry false.
    if (fds.empty() || WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs) <= 0)
        return readable;
    for (std::size_t i = 0; i < fds.size(); ++i)
        readable[which[i]] = fds[i].revents != 0;
    return readable;
}

const SystemSocketErrors& systemSocketErrors()
{
    // Built once on first call; the unknown-name text and the code line of refused are fixed
    // strings, and only the sentences come from the system.
    static const SystemSocketErrors errors{
        .unknownName = EAI_NONAME,
        .lookupFailed = EAI_AGAIN,
        .unknownNameCode = "11001($2AF9)",
        .refused = sentence(WSAECONNREFUSED) + "\nSocket Error Code: 10061($274D)",
        .timedOut = sentence(WSAETIMEDOUT),
    };
    return errors;
}

} // namespace testsupport
