#include "StallingProxy.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace testsupport {

namespace {

// One client and its own connection to the server.
struct Pair {
    TcpSocket client;
    TcpSocket server;
    bool matched = false;       // the answer is being counted
    bool afterGreeting = false; // held after the greeting
    bool greeting = false;      // its limit is the greeting's length, not yet known
    std::size_t limit = 0;      // bytes of the answer that pass
    std::size_t passed = 0;     // bytes of the answer passed on since
    bool serverClosed = false;  // nothing more to read from the server
    bool holding = false;       // stalled: the server's side is no longer read
};

} // namespace

StallingProxy::StallingProxy(const store::ConnectionSettings& server)
    : m_server(server), m_listener(TcpSocket::onLoopback())
{
    m_listener.listen(8);
    m_port = m_listener.port();
    TcpSocket stopListener = TcpSocket::onLoopback();
    stopListener.listen(1);
    m_stop = TcpSocket::connectedTo("127.0.0.1", stopListener.port());
    m_stopHeard = stopListener.accept();
    if (!m_stop.valid() || !m_stopHeard.valid())
        throw std::runtime_error("the proxy cannot listen");
    m_thread = std::thread([this] { relay(); });
}

StallingProxy::~StallingProxy()
{
    m_stop.close();
    m_thread.join();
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
        std::vector<const TcpSocket*> sockets = {&m_stopHeard, &m_listener};
        const TcpSocket none;
        for (const Pair& pair : pairs) {
            sockets.push_back(&pair.client);
            sockets.push_back(pair.holding || pair.serverClosed ? &none : &pair.server);
        }
        const std::vector<bool> readable = TcpSocket::waitReadable(sockets, -1);
        if (readable[0])
            break;
        if (readable[1]) {
            Pair pair;
            pair.client = m_listener.accept();
            if (pair.client.valid()) {
                pair.server = TcpSocket::connectedTo(m_server.server, m_server.port);
                if (!pair.server.valid())
                    continue;
                pair.matched = m_hold != Nothing;
                pair.greeting = pair.afterGreeting = m_hold == AfterGreeting;
                pair.limit = m_bytes;
                {
                    std::lock_guard lock(m_mutex);
                    ++m_clients;
                }
                pairs.push_back(std::move(pair));
            }
            continue; // the sockets moved
        }
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            Pair& pair = pairs[i];
            bool done = false;
            if (readable[2 + 2 * i]) { // the client: always passed on
                const long got = pair.client.receive(buffer.data(), buffer.size());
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
                        pair.server.sendAll(buffer.data(), static_cast<std::size_t>(got));
                }
            }
            if (!done && readable[3 + 2 * i]) { // the server: counted once matched
                const long got = pair.server.receive(buffer.data(), buffer.size());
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
                    if (!pair.client.sendAll(buffer.data(), pass))
                        done = true;
                    else if (pair.matched && pair.passed == pair.limit)
                        stall(pair); // the rest of this read is dropped: never sent anyway
                }
            }
            if (done) {
                pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
                break; // the sockets moved
            }
        }
    }
}

} // namespace testsupport
