#pragma once

#include <tests/support/TcpSocket.h>

#include <string>
#include <vector>

// A store that never answers: a loopback port that takes connections (the kernel completes
// them from the backlog) and never says a word, so a client hangs in its handshake.
class SilentListener {
public:
    SilentListener() : m_socket(testsupport::TcpSocket::onLoopback())
    {
        m_socket.listen(16);
        m_port = m_socket.port();
    }

    // Settings lines that point a store here, giving up after one second.
    std::string settingsLines() const
    {
        return "Server=127.0.0.1\nPort=" + std::to_string(m_port) + "\nConnectTimeout=1";
    }

    // True once a new client has connected, within `milliseconds`. It is taken off the
    // backlog (and kept, silent), so the next call waits for the next client.
    bool waitForClient(int milliseconds)
    {
        if (!testsupport::TcpSocket::waitReadable({&m_socket}, milliseconds)[0])
            return false;
        testsupport::TcpSocket client = m_socket.accept();
        if (!client.valid())
            return false;
        m_clients.push_back(std::move(client));
        return true;
    }

private:
    testsupport::TcpSocket m_socket;
    std::vector<testsupport::TcpSocket> m_clients;
    unsigned m_port = 0;
};
