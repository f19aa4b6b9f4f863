#pragma once

#include "TcpSocket.h"

#include <store/StoreSettings.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// A TCP relay on 127.0.0.1 in front of one test server, run on a thread of its own: a store
// that stops sending. It passes everything through until told to hold. It counts bytes and
// reads no packet but the greeting's header, so it holds a TLS session as well as one in
// clear.
class StallingProxy {
public:
    explicit StallingProxy(const store::ConnectionSettings& server);
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    // The server's settings with this relay's address in place of the server's.
    store::ConnectionSettings settings() const;
    // From now on, the answer to a client's next request passes `bytes` bytes and stalls.
    // A client that connects later has asked for the greeting.
    void holdNextAnswer(std::size_t bytes);
    // A client that connects later gets the whole greeting and nothing after it: its
    // login (and its TLS handshake) stalls.
    void holdAfterGreeting();
    // Waits until an answer is held back; false when none is within `deadline`.
    bool waitUntilStalled(std::chrono::seconds deadline);
    int clients() const; // connections accepted so far

private:
    void relay();

    store::ConnectionSettings m_server;
    enum Hold { Nothing, NextAnswer, AfterGreeting };
    std::atomic<int> m_hold{Nothing};
    std::atomic<std::size_t> m_bytes{0};
    TcpSocket m_listener;
    TcpSocket m_stop, m_stopHeard; // a connection whose end ends the relay
    unsigned m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stalled = false;
    int m_clients = 0;
    std::thread m_thread;
};

} // namespace testsupport
