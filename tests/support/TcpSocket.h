#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A TCP socket on loopback for the tests' stand-ins for a store (a silent port, a stalling
// relay), the same on every system: BSD sockets on Linux, Winsock on Windows.
class TcpSocket {
public:
    TcpSocket() = default; // none
    ~TcpSocket() { close(); }
    TcpSocket(TcpSocket&& other) noexcept : m_handle(std::exchange(other.m_handle, kNone)) {}
    TcpSocket& operator=(TcpSocket&& other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = std::exchange(other.m_handle, kNone);
        }
        return *this;
    }

    // Bound to a free port of 127.0.0.1, not yet listening: a connection to it is refused.
    static TcpSocket onLoopback();
    // Connected to `ipv4`:`port`, waited for; none when that fails.
    static TcpSocket connectedTo(const std::string& ipv4, unsigned port);
    // An attempt to connect to 127.0.0.1:`port` that is started and not waited for.
    static TcpSocket connecting(unsigned port);

    bool valid() const { return m_handle != kNone; }
    unsigned port() const;
    void listen(int backlog);
    TcpSocket accept(); // none when it fails
    // What came, up to `size` bytes: 0 once the peer has ended, < 0 on an error.
    long receive(char* data, std::size_t size);
    bool sendAll(const char* data, std::size_t size);
    void close();

    // Waits until some of `sockets` can be read (data, a client, the peer's end or an error)
    // or `timeoutMs` passes (< 0: no limit). Says which; sockets that are none never are.
    static std::vector<bool> waitReadable(const std::vector<const TcpSocket*>& sockets,
                                          int timeoutMs);

private:
    static constexpr std::intptr_t kNone = -1;
    explicit TcpSocket(std::intptr_t handle) : m_handle(handle) {}
    std::intptr_t m_handle = kNone;
};

// What the system says about names and sockets, as a store's messages quote it: Linux's
// resolver codes, texts and errno there, Winsock's codes and the system's texts on Windows.
struct SystemSocketErrors {
    int unknownName;             // a resolver's code for a name that does not exist
    int lookupFailed;            // a resolver's code for a name server that does not answer
    std::string unknownNameCode; // "-2($FFFFFFFE)": how a message shows unknownName
    std::string refused;         // "Connection refused.\nSocket Error Code: 111($6F)"
    std::string timedOut;        // "Connection timed out."
};
const SystemSocketErrors& systemSocketErrors();

} // namespace testsupport
