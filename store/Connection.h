#pragma once

#include "StoreSettings.h"

#include <atomic>
#include <functional>
#include <string>

struct st_mysql;

namespace store {

// A connection to one store's MySQL server. Connects when one of its queries first needs
// it, stays connected until destroyed (sends the quit command, ignores errors).
class Connection {
public:
    explicit Connection(std::string name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& name() const { return m_name; }

    // Asked for the settings at each connect, so a settings error surfaces when the
    // connection is first needed (it may throw SettingsError).
    void setSettingsSource(std::function<ConnectionSettings()> source);

    // Turns a server name into its first IPv4 address in dotted form. Returns 0, or the
    // resolver's error code (getaddrinfo's EAI_*) when the name cannot be resolved.
    using Resolver = std::function<int(const std::string& name, std::string& address)>;
    static int systemResolver(const std::string& name, std::string& address);
    // Tests put their own resolver here, so no name ever reaches the real DNS.
    void setResolver(Resolver resolver);

    bool connected() const { return m_mysql != nullptr; }
    void connect();    // throws DatabaseError; stays closed on failure
    void disconnect(); // quit and close, errors ignored
    st_mysql* handle() const { return m_mysql; }

    // From any thread: ends the connect, statement or fetch running on this connection's
    // thread at once, and any started before resetCancel(), with Cancelled. The connection
    // is dropped; the next use connects again.
    void cancel();
    void resetCancel();
    bool cancelRequested() const { return m_cancel.load(); }

    // For the queries: raises the error of the statement that just failed on handle(). A
    // broken connection is closed first, so the next query connects again.
    [[noreturn]] void throwStatementError();
    [[noreturn]] void throwStatementError(unsigned code, const std::string& message);

private:
    std::string m_name;
    std::function<ConnectionSettings()> m_settingsSource;
    Resolver m_resolver = systemResolver;
    st_mysql* m_mysql = nullptr;
    std::atomic<bool> m_cancel{false};
};

} // namespace store
