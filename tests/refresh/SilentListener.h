#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <stdexcept>
#include <string>
#include <vector>

// A store that never answers: a loopback port that takes connections (the kernel completes
// them from the backlog) and never says a word, so a client hangs in its handshake.
class SilentListener {
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = 0;
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t size = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("SilentListener: no loopback port");
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        for (int client : m_clients)
            ::close(client);
        ::close(m_fd);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    // Settings lines that point a store here, giving up after one second.
    std::string settingsLines() const
    {
        return "Server=127.0.0.1\nPort=" + std::to_string(m_port) + "\nConnectTimeout=1";
    }

    // True once a new client has connected, within `milliseconds`. It is taken off the
    // backlog (and kept, silent), so the next call waits for the next client.
    bool waitForClient(int milliseconds)
    {
        pollfd wait{m_fd, POLLIN, 0};
        if (::poll(&wait, 1, milliseconds) != 1)
            return false;
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            m_clients.push_back(client);
        return client >= 0;
    }

private:
    int m_fd = -1;
    std::vector<int> m_clients;
    unsigned m_port = 0;
};
