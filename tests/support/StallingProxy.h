#pragma once

#include <store/StoreSettings.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// A TCP relay on 127.0.0.1 in front of one test server, run on a thread of its own: a store
// that stops sending. It passes the login and every statement through, and once a client
// has sent `marker` (a piece of a statement's text), passes on only `bytes` more bytes of
// the server's answer and holds the rest. An empty marker holds from the start: the
// server's greeting never arrives.
class StallingProxy {
public:
    StallingProxy(const store::ConnectionSettings& server, std::string marker, std::size_t bytes);
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    // The server's settings with this relay's address in place of the server's.
    store::ConnectionSettings settings() const;
    // Waits until an answer is held back; false when none is within `deadline`.
    bool waitUntilStalled(std::chrono::seconds deadline);
    int clients() const; // connections accepted so far

private:
    void relay();

    store::ConnectionSettings m_server;
    std::string m_marker;
    std::size_t m_bytes;
    int m_listener = -1;
    int m_stop[2] = {-1, -1}; // a pipe that ends the relay
    unsigned m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stalled = false;
    int m_clients = 0;
    std::thread m_thread;
};

} // namespace testsupport
