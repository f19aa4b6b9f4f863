#include "StallingProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace testsupport {

namespace {

sockaddr_in ipv4(const std::string& address, unsigned port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    return result;
}

bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// One client and its own connection to the server.
struct Pair {
    int client = -1;
    int server = -1;
    bool matched = false;       // the answer is being counted
    bool afterGreeting = false; // held after the greeting
    bool greeting = false;      // its limit is the greeting's length, not yet known
    std::size_t limit = 0;      // bytes of the answer that pass
    std::size_t passed = 0;     // bytes of the answer passed on since
    bool serverClosed = false;  // nothing more to read from the server
    bool holding = false;       // stalled: the server's side is no longer read
    void close()
    {
        ::close(client);
        if (server >= 0)
            ::close(server);
    }
};

} // namespace

StallingProxy::StallingProxy(const store::ConnectionSettings& server) : m_server(server)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = ipv4("127.0.0.1", 0);
    socklen_t size = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        listen(m_listener, 8) != 0 || pipe2(m_stop, O_CLOEXEC) != 0)
        throw std::runtime_error("the proxy cannot listen");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { relay(); });
}

StallingProxy::~StallingProxy()
{
    ::close(m_stop[1]);
    m_thread.join();
    ::close(m_stop[0]);
    ::close(m_listener);
}

store::ConnectionSettings StallingProxy::settings() const
{
    store::ConnectionSettings result = m_server;
    result.server = "127.0.0.1";
    result.port = m_port;
    return result;
}

void StallingProxy::holdNextAnswer(std::size_t bytes)
{
    m_bytes = bytes;
    m_hold = NextAnswer;
}

void StallingProxy::holdAfterGreeting()
{
    m_hold = AfterGreeting;
}

bool StallingProxy::waitUntilStalled(std::chrono::seconds deadline)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, deadline, [this] { return m_stalled; });
}

int StallingProxy::clients() const
{
    std::lock_guard lock(m_mutex);
    return m_clients;
}

void StallingProxy::relay()
{
    std::vector<Pair> pairs;
    std::vector<char> buffer(64 * 1024);
    const auto stalled = [this] {
        std::lock_guard lock(m_mutex);
        m_stalled = true;
        m_changed.notify_all();
    };
    // Held once the client waits: after the greeting, when it has sent its login.
    const auto stall = [&](Pair& pair) {
        pair.holding = true;
        if (!pair.afterGreeting)
            stalled();
    };
    for (;;) {
        std::vector<pollfd> fds = {{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Pair& pair : pairs) {
            fds.push_back({pair.client, POLLIN, 0});
            fds.push_back({pair.holding || pair.serverClosed ? -1 : pair.server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            Pair pair;
            pair.client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (pair.client >= 0) {
                const sockaddr_in target = ipv4(m_server.server, m_server.port);
                pair.server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (::connect(pair.server, reinterpret_cast<const sockaddr*>(&target),
                              sizeof target) != 0) {
                    pair.close();
                    continue;
                }
                pair.matched = m_hold != Nothing;
                pair.greeting = pair.afterGreeting = m_hold == AfterGreeting;
                pair.limit = m_bytes;
                {
                    std::lock_guard lock(m_mutex);
                    ++m_clients;
                }
                pairs.push_back(pair);
            }
            continue; // the descriptors moved
        }
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            Pair& pair = pairs[i];
            bool done = false;
            if (fds[2 + 2 * i].revents) { // the client: always passed on
                const ssize_t got = ::recv(pair.client, buffer.data(), buffer.size(), 0);
                if (got <= 0) {
                    done = true;
                } else {
                    if (pair.holding && pair.afterGreeting)
                        stalled();
                    if (!pair.matched && m_hold == NextAnswer) {
                        pair.matched = true;
                        pair.limit = m_bytes;
                    }
                    if (!pair.serverClosed)
                        sendAll(pair.server, buffer.data(), static_cast<std::size_t>(got));
                }
            }
            if (!done && fds[3 + 2 * i].revents) { // the server: counted once matched
                const ssize_t got = ::recv(pair.server, buffer.data(), buffer.size(), 0);
                if (got <= 0) {
                    pair.serverClosed = true;
                    done = !pair.matched; // a held client is held on
                } else {
                    std::size_t pass = static_cast<std::size_t>(got);
                    if (pair.greeting && got >= 4) { // a packet: 3 bytes of length, 1 of number
                        const auto* head = reinterpret_cast<const unsigned char*>(buffer.data());
                        pair.limit = 4 + (head[0] | head[1] << 8 | head[2] << 16);
                        pair.greeting = false;
                    }
                    if (pair.matched) {
                        pass = std::min(pass, pair.limit - pair.passed);
                        pair.passed += pass;
                    }
                    if (!sendAll(pair.client, buffer.data(), pass))
                        done = true;
                    else if (pair.matched && pair.passed == pair.limit)
                        stall(pair); // the rest of this read is dropped: never sent anyway
                }
            }
            if (done) {
                pair.close();
                pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
                break; // the descriptors moved
            }
        }
    }
    for (Pair& pair : pairs)
        pair.close();
}

} // namespace testsupport
