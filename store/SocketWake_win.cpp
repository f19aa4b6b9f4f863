/*
 * Windows side of the socket helpers, built on Winsock. Each SocketWake holds its own WSAStartup
 * reference, released in its destructor, and its self-connected UDP socket carries wake-ups as
 * one-byte datagrams. wait() polls that socket beside the connection with WSAPoll and drains every
 * queued datagram on a wake-up. probeTcp follows the Linux one with Winsock codes, where
 * WSAEWOULDBLOCK marks a connect still under way. socketErrorText asks the system for the message
 * text.
 */
#include "SocketWake.h"

#include <QString>

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <system_error>

namespace store {

const int kSocketTimedOut = WSAETIMEDOUT;

namespace {

SOCKET asSocket(int socket)
{
    // Negative means no socket; any other int is taken back as the SOCKET that was stored in it.
    return socket < 0 ? INVALID_SOCKET : static_cast<SOCKET>(socket);
}

} // namespace

// Winsock has no eventfd and WSAPoll takes sockets only: the wake-up is a datagram that a
// loopback UDP socket sends to itself, so that one WSAPoll hears it beside the connection.
SocketWake::SocketWake()
{
    WSADATA data;
    if (const int error = WSAStartup(MAKEWORD(2, 2), &data); error != 0)
        throw std::system_error(error, std::system_category(), "WSAStartup");
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof self;
    u_long nonBlocking = 1;
    // Binding to port 0 on loopback lets the system pick a port; getsockname reads it back so
    // connect can aim the socket at itself, after which send and recv need no address.
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&self), size) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&self), &size) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&self), size) != 0 ||
        ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        const int error = WSAGetLastError();
        if (s != INVALID_SOCKET)
            closesocket(s);
        // WSAStartup succeeded above, so its reference is released here; a constructor that throws
        // never reaches the destructor.
        WSACleanup();
        throw std::system_error(error, std::system_category(), "wake socket");
    }
    m_fd = static_cast<int>(s);
}

SocketWake::~SocketWake()
{
    closesocket(asSocket(m_fd));
    WSACleanup();
}

void SocketWake::wake()
{
    const char one = 1;
    ::send(asSocket(m_fd), &one, 1, 0);
}

void SocketWake::clear()
{
    char bytes[16];
    // A non-blocking recv fails once the queue is empty, which ends the loop, so every queued
    // wake-up is dropped, not just one.
    while (::recv(asSocket(m_fd), bytes, sizeof bytes, 0) > 0) {
    }
}

SocketWake::Readiness SocketWake::wait(int socket, SocketEvents events, int timeoutMs)
{
    // WSAPoll refuses POLLPRI; an exceptional state shows as POLLERR, which it always reports.
    SHORT wanted = 0;
    if (events.read)
        wanted |= POLLRDNORM;
    if (events.write)
        wanted |= POLLWRNORM;
    WSAPOLLFD fds[2] = {{asSocket(m_fd), POLLRDNORM, 0}, {asSocket(socket), wanted, 0}};
    // A negative timeoutMs makes WSAPoll wait without limit, which matches the header's contract.
    const int ready = WSAPoll(fds, socket >= 0 ? 2 : 1, timeoutMs);
    if (ready == 0)
        return Readiness::TimedOut;
    if (ready < 0)
        return Readiness::Ready;
    // A pending wake-up wins over a ready connection in the same poll.
    if (fds[0].revents) {
        clear();
        return Readiness::Woken;
    }
    return Readiness::Ready;
}

void shutdownSocket(int socket)
{
    ::shutdown(asSocket(socket), SD_BOTH);
}

void setNonBlocking(int socket)
{
    u_long nonBlocking = 1;
    ioctlsocket(asSocket(socket), FIONBIO, &nonBlocking);
}

int resolveIPv4(const std::string& name, std::string& address)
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

std::optional<int> probeTcp(const std::string& address, unsigned port, int timeoutMs,
                            SocketWake& wake)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1)
        return WSAEINVAL;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return WSAGetLastError();
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    std::optional<int> error = 0;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        error = WSAGetLastError();
        // WSAEWOULDBLOCK is Winsock's sign that a non-blocking connect is still under way; the
        // result then comes from SO_ERROR after the socket turns writable.
        if (*error == WSAEWOULDBLOCK) {
            switch (wake.wait(static_cast<int>(s), {.write = true}, timeoutMs)) {
            case SocketWake::Readiness::Woken:
                error.reset();
                break;
            case SocketWake::Readiness::TimedOut:
                error = WSAETIMEDOUT;
                break;
            case SocketWake::Readiness::Ready: {
                int code = 0;
                int size = sizeof code;
                error =
                    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &size) != 0
                        ? WSAGetLastError()
                        : code;
                break;
            }
            }
        }
    }
    closesocket(s);
    return error;
}

std::string socketErrorText(int code)
{
    wchar_t* wide = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its pointer in
    // wide. That is why wide's address is passed cast to wchar_t*, and why LocalFree releases it.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
    std::string text = QString::fromWCharArray(wide, int(length)).toStdString();
    LocalFree(wide);
    // An unknown code yields no text, so a generic message with the number takes its place.
    if (text.empty())
        text = "Socket error " + std::to_string(code);
    return text;
}

} // namespace store
