#pragma once

#include <optional>
#include <string>

namespace store {

// The events a wait on a socket is for.
struct SocketEvents {
    bool read = false;
    bool write = false;
    bool except = false;
};

// A wake-up that another thread can send to a wait on a socket: how a cancel reaches a
// connection's wait at once.
class SocketWake {
public:
    SocketWake();
    ~SocketWake();
    SocketWake(const SocketWake&) = delete;
    SocketWake& operator=(const SocketWake&) = delete;

    void wake();  // any thread
    void clear(); // drops a wake-up nobody has taken

    enum class Readiness { Ready, TimedOut, Woken };
    // One wait until `socket` (-1: none) is ready for `events`, `timeoutMs` passes (< 0: no
    // limit) or a wake-up comes, which it takes. A failed wait counts as ready: the caller
    // then meets the socket's error itself.
    Readiness wait(int socket, SocketEvents events, int timeoutMs);

private:
    int m_fd = -1;
};

// Ends every wait and read on a socket at once; any thread.
void shutdownSocket(int socket);
void setNonBlocking(int socket);
// A server name's first IPv4 address in dotted form: 0, or the resolver's error code.
int resolveIPv4(const std::string& name, std::string& address);
// One plain TCP connection attempt, to learn why another failed: 0 when it connects, else the
// socket error (ETIMEDOUT after `timeoutMs`); none when `wake` ended the wait.
std::optional<int> probeTcp(const std::string& address, unsigned port, int timeoutMs,
                            SocketWake& wake);
// The system's text for a socket error (errno on Linux, a Winsock code on Windows).
std::string socketErrorText(int code);
// The socket error of a connection attempt that timed out (ETIMEDOUT, WSAETIMEDOUT).
extern const int kSocketTimedOut;

} // namespace store
