#include "Query.h"

#include "Connection.h"
#include "DatabaseError.h"

#include <errmsg.h>
#include <mysql.h>

#include <memory>

namespace store {

namespace {

ValueKind kindOf(enum_field_types type)
{
    switch (type) {
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return ValueKind::Decimal;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return ValueKind::Float;
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        return ValueKind::Integer;
    default:
        return ValueKind::Text;
    }
}

bool sameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

struct ResultFreer {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};

} // namespace

Query::Query(Connection& connection, std::vector<std::string> lines) : m_connection(connection)
{
    for (const auto& line : lines)
        m_sql += line + "\r\n";
}

ServerValue Query::Row::operator[](int column) const
{
    const auto at = static_cast<std::size_t>(column);
    return {m_cells[at], m_cells[at] ? m_lengths[at] : 0, m_query->m_columns[at].kind};
}

int Query::Row::column(std::string_view name) const
{
    const auto& columns = m_query->m_columns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (sameName(columns[i].name, name))
            return static_cast<int>(i);
    throw DatabaseError(0, "Field '" + std::string(name) + "' not found");
}

void Query::run(const std::function<void(const Row&)>& onRow)
{
    m_connection.throwIfCancelled();
    const bool kept = m_connection.connected();
    int delivered = 0;
    try {
        runOnce(delivered, onRow);
    } catch (const ConnectionLost&) {
        // The server dropped a connection kept from before (wait_timeout, a restart, KILL):
        // one fresh connection, unless rows had come already.
        if (!kept || delivered > 0)
            throw;
        runOnce(delivered, onRow);
    }
}

void Query::runOnce(int& delivered, const std::function<void(const Row&)>& onRow)
{
    delivered = 0;
    m_connection.connect();
    MYSQL* mysql = m_connection.handle();
    int failed = 0;
    m_connection.complete(
        mysql_real_query_start(&failed, mysql, m_sql.data(), m_sql.size()),
        [&](int events) { return mysql_real_query_cont(&failed, mysql, events); });
    if (failed)
        m_connection.throwStatementError();

    // Read as it arrives: the library keeps one row at a time, and rows convert while later
    // ones are on their way (a stored result took 40% more memory and about 8% more CPU).
    std::unique_ptr<MYSQL_RES, ResultFreer> result(mysql_use_result(mysql));
    if (!result) {
        if (mysql_errno(mysql) != 0)
            m_connection.throwStatementError();
        m_connection.throwIfCancelled();
        return;
    }
    const unsigned columnCount = mysql_num_fields(result.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
    m_columns.clear();
    for (unsigned i = 0; i < columnCount; ++i)
        m_columns.push_back({fields[i].name, kindOf(fields[i].type)});

    Row row;
    row.m_query = this;
    for (;;) {
        MYSQL_ROW cells = nullptr;
        MYSQL_RES* const source = result.get();
        m_connection.complete(mysql_fetch_row_start(&cells, source), [&](int events) {
            return mysql_fetch_row_cont(&cells, source, events);
        });
        if (!cells)
            break;
        row.m_cells = cells;
        row.m_lengths = mysql_fetch_lengths(source);
        ++delivered;
        try {
            onRow(row);
        } catch (...) {
            // Leaves the rest of the result unread: no wait for rows nobody will look at.
            m_connection.interrupt();
            result.reset();
            m_connection.disconnect();
            throw;
        }
        // Rows that are there already need no wait, where a cancel is heard: look now and
        // then, and end the reading.
        if (delivered % 4096 == 0 && m_connection.cancelRequested())
            m_connection.interrupt();
    }
    if (const unsigned code = mysql_errno(mysql); code != 0) {
        const std::string message = mysql_error(mysql);
        result.reset(); // before the connection may be closed under it
        m_connection.throwStatementError(code, message);
    }
    result.reset();
    m_connection.throwIfCancelled(); // the last rows may have come after a cancel
}

} // namespace store
