#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class Connection;
class Query;

// One column of a query's current row.
class QueryColumn {
public:
    const std::string& name() const { return m_name; }
    bool isNull() const;
    // Integers in decimal; doubles in general form (15 digits, regional decimal separator);
    // text as delivered; null as empty text.
    std::string asString() const;
    // The same text, without a copy where the cell holds it as it is (text and integer
    // columns); otherwise it is made in `storage`, which the result then views.
    std::string_view asString(std::string& storage) const;
    double asFloat() const; // null reads 0
    // The double that asString()'s text reads back as (stock::parseFloat), for a DECIMAL
    // whose text is made straight from its digits; nullopt otherwise, null included.
    std::optional<double> decimalValue() const;

private:
    friend class Query;
    QueryColumn(const Query& query, std::string name, int index, bool isFloat, bool isInteger,
                bool isDecimal);
    const Query& m_query;
    std::string m_name;
    int m_index;
    bool m_isFloat;
    bool m_isInteger;
    bool m_isDecimal; // a float column whose text holds exact decimal digits
};

// A read-only query that holds its whole result in memory.
class Query {
public:
    // `lines` are sent joined, each followed by CR LF, as one plain text statement.
    Query(Connection& connection, std::vector<std::string> lines);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const std::string& sql() const { return m_sql; }
    Connection& connection() const { return m_connection; }

    // Told, on the reading thread, how many rows are held each time one more has arrived,
    // standing on the new one. Meanwhile moveTo() can stand on any row held, and
    // releaseRows() hands them all over, so a reader that keeps up holds next to nothing.
    // An exception from it ends the read: the rest of the result is left unread and the
    // connection is dropped.
    using RowsArrived = std::function<void(int held)>;

    // closed: connect if needed, run, hold all rows, stand on the first; open: nothing
    void open(const RowsArrived& arrived = {});
    // open: run again and replace the rows. Failure: throws, query closed
    void refresh(const RowsArrived& arrived = {});
    void close();
    bool active() const;

    void first();
    void next();
    bool eof() const;
    int recordCount() const; // rows held; 0 while closed
    int recNo() const;       // 1-based; 0 when closed or empty
    void moveTo(int row);    // 0-based, one of the rows held
    void releaseRows();      // forgets the rows held so far; the query stays as it is

    const QueryColumn& fieldByName(std::string_view name) const; // unknown name: DatabaseError

    // Used by the columns: the raw text of a cell of the current row, or nullptr for null.
    const char* cell(int index, std::size_t* length = nullptr) const;

private:
    void execute(const RowsArrived& arrived);
    void run(int& delivered, const RowsArrived& arrived); // one try; `delivered` counts rows

    struct Impl;
    std::unique_ptr<Impl> d;
    Connection& m_connection;
    std::string m_sql;
};

} // namespace store
