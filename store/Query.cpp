#include "Query.h"

#include "Connection.h"
#include "DatabaseError.h"
#include <stock/NumberFormat.h>

#include <errmsg.h>
#include <mysql.h>

#include <sys/socket.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace store {

namespace {

bool isFloatType(enum_field_types type)
{
    return type == MYSQL_TYPE_DECIMAL || type == MYSQL_TYPE_NEWDECIMAL ||
           type == MYSQL_TYPE_FLOAT || type == MYSQL_TYPE_DOUBLE;
}

bool isDecimalType(enum_field_types type)
{
    return type == MYSQL_TYPE_DECIMAL || type == MYSQL_TYPE_NEWDECIMAL;
}

bool isIntegerType(enum_field_types type)
{
    return type == MYSQL_TYPE_TINY || type == MYSQL_TYPE_SHORT || type == MYSQL_TYPE_LONG ||
           type == MYSQL_TYPE_LONGLONG || type == MYSQL_TYPE_INT24 || type == MYSQL_TYPE_YEAR;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Cell offsets are 32-bit; a result stays well below that.
constexpr std::size_t maxText = std::numeric_limits<std::uint32_t>::max() / 2;

struct ResultFreer {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};

// N / 10^k for a plain number's text ("-12.500") of at most 15 digits, k of them after the
// point, k at most `maxDecimals`: N and 10^k are exact in a double, so one division gives
// the double nearest the text's value. nullopt for any other text.
std::optional<double> shortDecimal(const char* text, std::size_t length, int maxDecimals)
{
    static constexpr auto powers = [] {
        std::array<double, 16> p{};
        p[0] = 1;
        for (std::size_t k = 1; k < p.size(); ++k)
            p[k] = p[k - 1] * 10;
        return p;
    }();
    std::size_t i = length > 0 && text[0] == '-' ? 1 : 0;
    const bool negative = i == 1;
    std::uint64_t digits = 0;
    int count = 0, decimals = -1;
    for (; i < length && count <= 15; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            digits = digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
            ++count;
            if (decimals >= 0)
                ++decimals;
        } else if (text[i] == '.' && decimals < 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    if (i != length || count == 0 || count > 15 || decimals == 0 || decimals > maxDecimals)
        return std::nullopt;
    const double value = static_cast<double>(digits) / powers[decimals < 0 ? 0 : decimals];
    return negative ? -value : value;
}

// The server's text of a DECIMAL/FLOAT/DOUBLE ("12.50", "-1e-05"), read without the
// process locale.
double parseServerNumber(const char* text, std::size_t length)
{
    if (const std::optional<double> value = shortDecimal(text, length, 15))
        return *value;
    double value = 0;
    std::from_chars(text, text + length, value);
    return value;
}

// The parts of a DECIMAL's text ("-12.50") whose general form can be had straight from its
// digits: with at most 15 significant digits and a decimal exponent from -4 to 14 the double
// holds those digits exactly (15 round-trip through a double), so the general form of the
// double is this text without its trailing fractional zeros. Anything else: nullopt.
struct DecimalParts {
    bool negative = false;
    bool zero = false;
    std::string_view integer, fraction; // fraction without its trailing zeros
};

std::optional<DecimalParts> decimalParts(const char* text, std::size_t length)
{
    DecimalParts parts;
    std::size_t i = 0;
    parts.negative = length > 0 && text[0] == '-';
    if (parts.negative)
        ++i;
    const std::size_t intStart = i;
    while (i < length && text[i] >= '0' && text[i] <= '9')
        ++i;
    const std::size_t intLength = i - intStart;
    if (intLength == 0 || (intLength > 1 && text[intStart] == '0'))
        return std::nullopt;
    std::size_t fracStart = i, fracLength = 0;
    if (i < length && text[i] == '.') {
        fracStart = ++i;
        while (i < length && text[i] >= '0' && text[i] <= '9')
            ++i;
        fracLength = i - fracStart;
    }
    if (i != length)
        return std::nullopt;
    while (fracLength > 0 && text[fracStart + fracLength - 1] == '0')
        --fracLength;

    if (text[intStart] == '0') { // 0.000ddd
        std::size_t zeros = 0;
        while (zeros < fracLength && text[fracStart + zeros] == '0')
            ++zeros;
        if (fracLength == 0)
            parts.zero = true;
        else if (zeros > 3 || fracLength - zeros > 15)
            return std::nullopt;
    } else if (intLength + fracLength > 15) {
        return std::nullopt;
    }
    parts.integer = std::string_view(text + intStart, intLength);
    parts.fraction = std::string_view(text + fracStart, fracLength);
    return parts;
}

std::optional<std::string> decimalGeneral(const char* text, std::size_t length,
                                          const std::string& separator)
{
    const std::optional<DecimalParts> parts = decimalParts(text, length);
    if (!parts)
        return std::nullopt;
    if (parts->zero)
        return std::string("0");
    std::string out;
    out.reserve(length + separator.size());
    if (parts->negative)
        out += '-';
    out += parts->integer;
    if (!parts->fraction.empty()) {
        out += separator;
        out += parts->fraction;
    }
    return out;
}

// The whole result in two arrays: the text of every cell, each ended by a NUL, one after
// the other in row order, and where each cell starts (one more entry marks the end). A null
// cell takes no text at all, which is how it is told from an empty one.
struct Rows {
    std::vector<char> text;
    std::vector<std::uint32_t> starts;
    int count = 0;
};

} // namespace

struct Query::Impl {
    std::vector<QueryColumn> columns;
    Rows rows;
    Rows* arriving = nullptr; // while rows still arrive: those held so far
    bool active = false;
    bool eof = true;
    int current = 0; // 0-based
};

Query::Query(Connection& connection, std::vector<std::string> lines)
    : d(std::make_unique<Impl>()), m_connection(connection)
{
    for (const auto& line : lines)
        m_sql += line + "\r\n";
}

Query::~Query() = default;

void Query::open(const RowsArrived& arrived)
{
    if (d->active)
        return;
    execute(arrived);
}

void Query::refresh(const RowsArrived& arrived)
{
    if (!d->active)
        throw DatabaseError(0, "Cannot perform this operation on a closed dataset");
    execute(arrived);
}

void Query::close()
{
    d->active = false;
    d->eof = true;
    d->current = 0;
    d->rows = Rows{};
}

bool Query::active() const
{
    return d->active;
}

void Query::execute(const RowsArrived& arrived)
{
    // Whatever happens below, the old rows are gone: a failure leaves the query closed.
    close();
    m_connection.throwIfCancelled();
    const bool kept = m_connection.connected();
    int delivered = 0;
    try {
        run(delivered, arrived);
    } catch (const ConnectionLost&) {
        // The server dropped a connection kept from before (wait_timeout, a restart, KILL):
        // one fresh connection, unless rows had come already.
        if (!kept || delivered > 0)
            throw;
        run(delivered, arrived);
    }
}

void Query::run(int& delivered, const RowsArrived& arrived)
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

    // Read as it arrives and keep one copy, not the library's and ours.
    std::unique_ptr<MYSQL_RES, ResultFreer> result(mysql_use_result(mysql));
    if (!result && mysql_errno(mysql) != 0)
        m_connection.throwStatementError();

    const unsigned columnCount = result ? mysql_num_fields(result.get()) : 0;
    const MYSQL_FIELD* fields = result ? mysql_fetch_fields(result.get()) : nullptr;
    bool sameColumns = d->columns.size() == columnCount;
    for (unsigned i = 0; sameColumns && i < columnCount; ++i)
        sameColumns = d->columns[i].m_name == fields[i].name &&
                      d->columns[i].m_isFloat == isFloatType(fields[i].type) &&
                      d->columns[i].m_isInteger == isIntegerType(fields[i].type) &&
                      d->columns[i].m_isDecimal == isDecimalType(fields[i].type);
    if (!sameColumns) { // kept otherwise, so a column taken before a refresh stays valid
        d->columns.clear();
        d->columns.reserve(columnCount);
        for (unsigned i = 0; i < columnCount; ++i)
            d->columns.push_back(
                QueryColumn(*this, fields[i].name, static_cast<int>(i), isFloatType(fields[i].type),
                            isIntegerType(fields[i].type), isDecimalType(fields[i].type)));
    }

    Rows rows;
    rows.starts.push_back(0); // where the text ends, always the last entry
    // Leaves the rest of the result unread: no wait for rows nobody will look at.
    const auto dropConnection = [&] {
        ::shutdown(mysql_get_socket(mysql), SHUT_RDWR);
        result.reset();
        m_connection.disconnect();
    };
    struct Arriving {
        Impl& d;
        ~Arriving() { d.arriving = nullptr; }
    } arriving{*d};
    if (result) {
        for (;;) {
            MYSQL_ROW row = nullptr;
            MYSQL_RES* const source = result.get();
            m_connection.complete(mysql_fetch_row_start(&row, source), [&](int events) {
                return mysql_fetch_row_cont(&row, source, events);
            });
            if (!row)
                break;
            const unsigned long* lengths = mysql_fetch_lengths(source);
            rows.starts.pop_back();
            for (unsigned i = 0; i < columnCount; ++i) {
                rows.starts.push_back(static_cast<std::uint32_t>(rows.text.size()));
                if (row[i]) {
                    rows.text.insert(rows.text.end(), row[i], row[i] + lengths[i]);
                    rows.text.push_back('\0');
                }
            }
            rows.starts.push_back(static_cast<std::uint32_t>(rows.text.size()));
            ++rows.count;
            ++delivered;
            if (arrived) {
                d->arriving = &rows;
                d->current = rows.count - 1;
                d->eof = false;
                try {
                    arrived(rows.count);
                } catch (...) {
                    dropConnection();
                    throw;
                }
            }
            // Rows that are there already need no wait, where a cancel is heard: look now
            // and then, and end the reading.
            if (delivered % 4096 == 0 && m_connection.cancelRequested())
                m_connection.interrupt();
            if (rows.text.size() > maxText) {
                dropConnection();
                throw DatabaseError(CR_OUT_OF_MEMORY, "The result of the query is too large");
            }
        }
        if (const unsigned code = mysql_errno(mysql); code != 0) {
            const std::string message = mysql_error(mysql);
            result.reset(); // before the connection may be closed under it
            m_connection.throwStatementError(code, message);
        }
    }
    result.reset();
    m_connection.throwIfCancelled(); // the last rows may have come after a cancel
    rows.text.shrink_to_fit();
    rows.starts.shrink_to_fit();

    d->arriving = nullptr;
    d->rows = std::move(rows);
    d->active = true;
    d->current = 0;
    d->eof = d->rows.count == 0;
}

void Query::first()
{
    d->current = 0;
    d->eof = d->rows.count == 0;
}

void Query::next()
{
    if (d->current + 1 < d->rows.count)
        ++d->current;
    else
        d->eof = true;
}

bool Query::eof() const
{
    return d->eof;
}

int Query::recordCount() const
{
    if (d->arriving)
        return d->arriving->count;
    return d->active ? d->rows.count : 0;
}

int Query::recNo() const
{
    return recordCount() > 0 ? d->current + 1 : 0;
}

void Query::moveTo(int row)
{
    const Rows& rows = d->arriving ? *d->arriving : d->rows;
    if (!(d->active || d->arriving) || row < 0 || row >= rows.count)
        throw std::out_of_range("Query::moveTo: no row " + std::to_string(row));
    d->current = row;
    d->eof = false;
}

void Query::releaseRows()
{
    Rows& rows = d->arriving ? *d->arriving : d->rows;
    rows.text.clear();
    rows.starts.assign(1, 0);
    rows.count = 0;
    d->current = 0;
    d->eof = true;
}

const QueryColumn& Query::fieldByName(std::string_view name) const
{
    if (!d->active && !d->arriving)
        throw DatabaseError(0, "Cannot perform this operation on a closed dataset");
    for (const auto& column : d->columns)
        if (sameName(column.m_name, name))
            return column;
    throw DatabaseError(0, "Field '" + std::string(name) + "' not found");
}

const char* Query::cell(int index, std::size_t* length) const
{
    const Rows& rows = d->arriving ? *d->arriving : d->rows;
    const std::size_t columnCount = d->columns.size();
    if (!(d->active || d->arriving) || rows.count == 0 || index < 0 || std::size_t(index) >= columnCount)
        return nullptr;
    const std::size_t at = std::size_t(d->current) * columnCount + std::size_t(index);
    if (rows.starts[at + 1] == rows.starts[at])
        return nullptr;
    if (length)
        *length = rows.starts[at + 1] - rows.starts[at] - 1;
    return rows.text.data() + rows.starts[at];
}

QueryColumn::QueryColumn(const Query& query, std::string name, int index, bool isFloat,
                         bool isInteger, bool isDecimal)
    : m_query(query), m_name(std::move(name)), m_index(index), m_isFloat(isFloat),
      m_isInteger(isInteger), m_isDecimal(isDecimal)
{
}

bool QueryColumn::isNull() const
{
    return m_query.cell(m_index) == nullptr;
}

std::string QueryColumn::asString() const
{
    std::size_t length = 0;
    const char* text = m_query.cell(m_index, &length);
    if (!text)
        return {};
    if (m_isFloat) {
        if (m_isDecimal)
            if (auto general =
                    decimalGeneral(text, length, stock::formatSettings().decimalSeparator))
                return std::move(*general);
        return stock::formatGeneral(parseServerNumber(text, length));
    }
    return std::string(text, length);
}

std::string_view QueryColumn::asString(std::string& storage) const
{
    if (m_isFloat) {
        storage = asString();
        return storage;
    }
    std::size_t length = 0;
    const char* text = m_query.cell(m_index, &length);
    return text ? std::string_view(text, length) : std::string_view();
}

std::optional<double> QueryColumn::decimalValue() const
{
    std::size_t length = 0;
    const char* text = m_isDecimal ? m_query.cell(m_index, &length) : nullptr;
    if (!text)
        return std::nullopt;
    // The general form differs from the server's text only in its separator and trailing
    // zeros, which change no value, so long as the regional separator reads as one.
    const std::string& separator = stock::formatSettings().decimalSeparator;
    if (separator.empty() || std::strchr("0123456789+-eE ", separator[0]) != nullptr)
        return std::nullopt;
    const std::optional<DecimalParts> parts = decimalParts(text, length);
    if (!parts)
        return std::nullopt;
    if (parts->zero)
        return 0.0;
    // With at most three decimals the text's value never lies close enough to a half
    // between two doubles for the extended-precision reading to round it otherwise.
    if (const std::optional<double> value = shortDecimal(text, length, 3))
        return *value;
    static const stock::FormatSettings serverForm{".", ""};
    return stock::parseFloat(std::string_view(text, length), serverForm);
}

double QueryColumn::asFloat() const
{
    std::size_t length = 0;
    const char* text = m_query.cell(m_index, &length);
    if (!text)
        return 0;
    if (m_isFloat || m_isInteger)
        return parseServerNumber(text, length);
    // A text column read as a number: the text must be one, in the regional form.
    if (const auto value = stock::parseFloat(std::string_view(text, length)))
        return *value;
    throw DatabaseError(0,
                        "'" + std::string(text, length) + "' is not a valid floating point value");
}

} // namespace store
