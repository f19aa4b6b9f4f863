/*
 * Linux side of the socket helpers. The wake-up is an eventfd counter that is polled beside the
 * connection's socket, so a wake() from any thread makes the next poll() in wait() return Woken.
 * wait() then drains the counter, so the following wait starts clean. probeTcp makes one
 * non-blocking connect and waits for it through the same SocketWake, so a wake-up also ends a
 * probe.
 */
#include "SocketWake.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace store {

const int kSocketTimedOut = ETIMEDOUT;

// Non-blocking, so clear() on a counter already at zero returns at once instead of stalling;
// CLOEXEC keeps the descriptor out of child processes.
SocketWake::SocketWake() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

SocketWake::~SocketWake()
{
    ::close(m_fd);
}

void SocketWake::wake()
{
    // An eventfd write adds to its counter, and one read takes the whole count back to zero, so
    // several wakes before a wait still count as one wake-up.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_fd, &one, sizeof one);
}

void SocketWake::clear()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(m_fd, &count, sizeof count);
}

SocketWake::Readiness SocketWake::wait(int socket, SocketEvents events, int timeoutMs)
{
    short wanted = 0;
    if (events.read)
        wanted |= POLLIN;
    if (events.write)
        wanted |= POLLOUT;
    if (events.except)
        wanted |= POLLPRI;
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {socket, wanted, 0}};
    int ready;
    // A signal that lands during the poll restarts the same wait with the full timeout instead of
    // being reported.
    do {
        ready = poll(fds, socket >= 0 ? 2 : 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return Readiness::TimedOut;
    if (ready < 0)
        return Readiness::Ready;
    // A pending wake-up wins over a ready socket when both show in the same poll.
    if (fds[0].revents) {
        clear();
        return Readiness::Woken;
    }
    return Readiness::Ready;
}

void shutdownSocket(int socket)
{
    ::shutdown(socket, SHUT_RDWR);
}

void setNonBlocking(int socket)
{
    if (const int flags = fcntl(socket, F_GETFL); flags >= 0)
        fcntl(socket, F_SETFL, flags | O_NONBLOCK);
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
        return EINVAL;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    std::optional<int> error = 0;
    // A non-blocking connect usually returns EINPROGRESS; the real outcome is read from SO_ERROR
    // once the socket turns writable.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        error = errno;
        if (*error == EINPROGRESS) {
            switch (wake.wait(fd, {.write = true}, timeoutMs)) {
            case SocketWake::Readiness::Woken:
                error.reset();
                break;
            case SocketWake::Readiness::TimedOut:
                error = ETIMEDOUT;
                break;
            case SocketWake::Readiness::Ready: {
                int code = 0;
                socklen_t size = sizeof code;
                error = getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size) != 0 ? errno : code;
                break;
            }
            }
        }
    }
    ::close(fd);
    return error;
}

std::string socketErrorText(int code)
{
    char buffer[256];
    return strerror_r(code, buffer, sizeof buffer);
}

} // namespace store
