#pragma once

#include "ServerValue.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class Connection;

// A read-only statement on one connection. Its rows are handed over one at a time, as they
// arrive; nothing of them is kept.
class Query {
public:
    // `lines` are sent joined, each followed by CR LF, as one plain text statement.
    Query(Connection& connection, std::vector<std::string> lines);
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const std::string& sql() const { return m_sql; }
    Connection& connection() const { return m_connection; }

    // One row as the server sent it, valid while it is handed over.
    class Row {
    public:
        ServerValue operator[](int column) const;
        // The column of that name, in any case; an unknown name: DatabaseError.
        int column(std::string_view name) const;

    private:
        friend class Query;
        const Query* m_query = nullptr;
        char** m_cells = nullptr;
        const unsigned long* m_lengths = nullptr;
    };

    // Connects when needed, runs the statement and hands every row to `onRow`, in order, as
    // it arrives. A connection the server dropped before any row is replaced once. An
    // exception from `onRow` ends the read, leaving the rest unread and the connection
    // dropped. Throws DatabaseError, or Cancelled after the connection's cancel().
    void run(const std::function<void(const Row&)>& onRow);

private:
    void runOnce(int& delivered, const std::function<void(const Row&)>& onRow);

    struct Column {
        std::string name;
        ValueKind kind;
    };
    Connection& m_connection;
    std::string m_sql;
    std::vector<Column> m_columns; // of the result being read
};

} // namespace store
