#pragma once

#include <stdexcept>
#include <string>

namespace store {

// A failure of a store connection or query: the MySQL error number and the message to show.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(unsigned code, const std::string& message)
        : std::runtime_error(message), m_code(code)
    {
    }
    unsigned code() const { return m_code; }

private:
    unsigned m_code;
};

// The server dropped the connection (wait_timeout, a restart, KILL): a kept connection that
// fails this way before any row is worth one fresh try.
class ConnectionLost : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// A settings file that is missing or holds a bad value; the message names file, key and value.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read ended by Connection::cancel(): not a failure, nothing to show.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("Cancelado") {}
};

} // namespace store
