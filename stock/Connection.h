#pragma once

#include "StoreSettings.h"

#include <functional>
#include <string>

struct st_mysql;

namespace stock {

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

    bool connected() const { return m_mysql != nullptr; }
    void connect();    // throws DatabaseError; stays closed on failure
    void disconnect(); // quit and close, errors ignored
    st_mysql* handle() const { return m_mysql; }

private:
    std::string m_name;
    std::function<ConnectionSettings()> m_settingsSource;
    st_mysql* m_mysql = nullptr;
};

} // namespace stock
