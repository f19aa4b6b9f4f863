#include <stock/FormatSettings.h>
#include <stock/NumberFormat.h>
#include <store/DatabaseError.h>
#include <store/StockData.h>
#include <store/StockRows.h>
#include <tests/support/TcpSocket.h>
#include <tests/support/TestServers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <vector>

using namespace store;
using namespace stock;
using namespace testsupport;

namespace {

using Code = std::optional<std::int32_t>;

class StoreQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        formatSettings() = FormatSettings{",", "."};
        loadFixture(Store::Central, "store.sql");
        loadFixture(Store::Branch, "store.sql");
    }

    static std::vector<ProductRow> products(Query& query)
    {
        std::vector<ProductRow> rows;
        readProducts(query, [&](ProductRow&& row) { rows.push_back(std::move(row)); });
        return rows;
    }
    static std::vector<Code> codes(Query& query)
    {
        std::vector<Code> result;
        for (const ProductRow& row : products(query))
            result.push_back(row.codprod);
        return result;
    }
    static int countRows(Query& query)
    {
        int count = 0;
        query.run([&](const Query::Row&) { ++count; });
        return count;
    }
};

} // namespace

// Every column as the refresh reads it, typed, in the server's order by descricao.
TEST_F(StoreQueryTest, ProductQueryDeliversUndeletedRowsWithTheirValues)
{
    StockData data(settingsPath());
    const struct {
        Code codprod;
        const char *descricao, *und;
        std::optional<double> punit, pcusto;
        std::int32_t qtestoque;
    } expected[] = {
        {{}, "", "", {}, {}, 0},                  // nulls sort first; a null quantity reads 0
        {2, "Água micelar 🌸", "FR", 29.9, 15, 4}, // 3.5: halves to even
        {6, "Base líquida", "UN", 1234567.89, 999.99, -2},
        {1, "Batom vermelho", "UN", 12.5, 6.25, 10},
    };
    const std::vector<ProductRow> rows = products(data.qryProdutos);
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].codprod, expected[i].codprod);
        EXPECT_EQ(rows[i].descricao, expected[i].descricao);
        EXPECT_EQ(rows[i].und, expected[i].und);
        EXPECT_EQ(rows[i].punit, expected[i].punit);
        EXPECT_EQ(rows[i].pcusto, expected[i].pcusto);
        EXPECT_EQ(rows[i].qtestoque, expected[i].qtestoque);
    }
    // Columns are found by name in any case; an unknown one is an error.
    data.qryProdutos.run([](const Query::Row& row) {
        EXPECT_EQ(row.column("CODPROD"), 0);
        EXPECT_THROW(row.column("excluido"), DatabaseError);
    });
}

// Decimal and floating columns of every scale and size: a number field takes what the
// general form of the double (15 digits) reads back as, bit for bit, and a quantity what
// from_chars reads, without a regional text on the way.
TEST_F(StoreQueryTest, NumericColumnsReadAsTheirGeneralFormWould)
{
    execSql(Store::Central,
            "CREATE OR REPLACE TABLE numeros (d2 DECIMAL(12,2), d3 DECIMAL(12,3), "
            "d6 DECIMAL(30,6), d0 DECIMAL(20,0), f DOUBLE, i BIGINT);"
            "INSERT INTO numeros SELECT (CAST(seq * 7919 % 1000003 AS SIGNED) - 500000) / 100, "
            "(CAST(seq * 104729 % 10000019 AS SIGNED) - 5000000) / 1000, "
            "seq * 37 / POW(10, seq % 12) * IF(seq % 2, -1, 1), POW(10, seq % 20) * (seq % 9 + 1), "
            "seq / 7 * POW(10, CAST(seq % 40 AS SIGNED) - 20), CAST(seq AS SIGNED) - 1000 FROM "
            "seq_1_to_3000;"
            "INSERT INTO numeros VALUES (0, -0.5, 0.0001, 999999999999999, 0, 0),"
            "(-0.01, 999999999.999, 123456789.123456, 1000000000000000, -1e-5, 0)");
    Connection central("Central");
    central.setSettingsSource([] { return settings(Store::Central); });
    Query q(central, {"select d2, d3, d6, d0, f, i from numeros"});
    const FormatSettings serverForm{".", ""};
    int rows = 0;
    q.run([&](const Query::Row& row) {
        ++rows;
        for (int i = 0; i < 6; ++i) {
            const ServerValue value = row[i];
            if (value.isNull())
                continue;
            const std::string raw(value.view());
            double nearest = 0;
            std::from_chars(raw.data(), raw.data() + raw.size(), nearest);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(quantity(value)),
                      std::bit_cast<std::uint64_t>(nearest))
                << raw;
            const double general = *parseFloat(formatGeneral(nearest, serverForm));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(*fieldNumber(value, "custo")),
                      std::bit_cast<std::uint64_t>(general == 0 ? 0.0 : general))
                << raw;
        }
    });
    EXPECT_EQ(rows, 3002);
    execSql(Store::Central, "DROP TABLE numeros");
}

TEST_F(StoreQueryTest, BranchQueryDeliversCodeAndQuantity)
{
    StockData data(settingsPath());
    std::multiset<std::pair<Code, std::int32_t>> got;
    readBranch(data.qryVoradive, [&](BranchRow&& row) { got.emplace(row.codprod, row.qtestoque); });
    EXPECT_EQ(got,
              (std::multiset<std::pair<Code, std::int32_t>>{{{}, 0}, {1, 10}, {2, 4}, {6, -2}}));
}

TEST_F(StoreQueryTest, EmptyResult)
{
    execSql(Store::Central, "DELETE FROM cadprod");
    StockData data(settingsPath());
    EXPECT_TRUE(products(data.qryProdutos).empty());
    EXPECT_TRUE(data.Central.connected());
}

// One login on first use; each run sends the statement once and reuses the login.
TEST_F(StoreQueryTest, ConnectsOnceAndEachRunSendsTheStatementOnce)
{
    StockData data(settingsPath());
    Query& q = data.qryProdutos;
    const auto connections = statusCounter(Store::Central, "Connections");
    EXPECT_FALSE(data.Central.connected());
    EXPECT_EQ(countRows(q), 4);
    EXPECT_EQ(statusCounter(Store::Central, "Connections"), connections + 1);

    // Reading the counter is one statement of its own.
    const auto questions = statusCounter(Store::Central, "Questions");
    const auto perRead = statusCounter(Store::Central, "Questions") - questions;
    const auto before = statusCounter(Store::Central, "Questions");
    EXPECT_EQ(countRows(q), 4);
    EXPECT_EQ(statusCounter(Store::Central, "Questions"), before + perRead + 1);
    EXPECT_EQ(statusCounter(Store::Central, "Connections"), connections + 1);
    EXPECT_FALSE(data.Voradive.connected());
}

// Exactly this reaches the server: login with the database (over TLS, which the central
// test server offers), SET NAMES, the read-only session, the statement as a plain query with
// every line ended by CR LF, and the quit when the connection is destroyed.
TEST_F(StoreQueryTest, ServerSeesLoginSetNamesReadOnlyPlainStatementAndQuit)
{
    const std::string sessions = "SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                 "WHERE USER = 'root' AND ID <> CONNECTION_ID()";
    const std::vector<std::vector<std::string>> noSessions = {{"0"}};
    execSql(Store::Central, "SET GLOBAL log_output = 'TABLE'; TRUNCATE mysql.general_log;"
                            "SET GLOBAL general_log = 1");
    {
        StockData data(settingsPath());
        countRows(data.qryProdutos);
    }
    // The server logs the quit as it takes it, after the client has gone on.
    for (int i = 0; i < 200 && queryRows(Store::Central, sessions) != noSessions; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    execSql(Store::Central, "SET GLOBAL general_log = 0");
    const auto log =
        queryRows(Store::Central, "SELECT command_type, argument FROM mysql.general_log "
                                  "WHERE thread_id <> CONNECTION_ID()");
    execSql(Store::Central, "TRUNCATE mysql.general_log");
    const std::vector<std::vector<std::string>> expected = {
        {"Connect", "root@127.0.0.1 on beleza using SSL/TLS"},
        {"Query", "SET NAMES 'utf8mb4'"},
        {"Query", "SET SESSION TRANSACTION READ ONLY"},
        {"Query", "select codprod,descricao,und,punit,pcusto,qtestoque from cadprod\r\n"
                  "where excluido='N'\r\n\r\norder by descricao"}, // the log trims the end
        {"Quit", ""},
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(StockData(settingsPath()).qryVoradive.sql(),
              "select codprod,qtestoque from cadprod\r\nwhere excluido='N'\r\n");
}

TEST_F(StoreQueryTest, RefreshSeesEveryChangeOnTheServer)
{
    StockData data(settingsPath());
    Query& q = data.qryProdutos;
    EXPECT_EQ(codes(q), (std::vector<Code>{{}, 2, 6, 1}));

    execSql(Store::Central, "INSERT INTO cadprod VALUES (7, 'Creme novo', 'UN', 8, 4, 2, 'N');"
                            "UPDATE cadprod SET punit = 13.75 WHERE codprod = 1;"
                            "UPDATE cadprod SET excluido = 'N' WHERE codprod = 3;"
                            "UPDATE cadprod SET excluido = 'S' WHERE codprod = 6;"
                            "DELETE FROM cadprod WHERE codprod IS NULL OR codprod = 2");
    const std::vector<ProductRow> rows = products(q);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].codprod, 1);
    EXPECT_EQ(rows[0].punit, 13.75);
    EXPECT_EQ(rows[1].codprod, 3);
    EXPECT_EQ(rows[2].codprod, 7);
}

// The server drops a kept connection between two runs (KILL, wait_timeout): the refresh, or
// the next run of a query on that connection, logs in once more and runs without a word. When
// that fresh login fails too, its own error is what the user sees.
TEST_F(StoreQueryTest, DroppedConnectionIsReplacedOnceWithoutAMessage)
{
    const std::string others = "SELECT ID FROM information_schema.PROCESSLIST WHERE USER = "
                               "'root' AND ID <> CONNECTION_ID()";
    const auto waitTimeout = queryRows(Store::Central, "SELECT @@GLOBAL.wait_timeout")[0][0];
    const struct {
        const char* situation;
        bool byWaitTimeout; // else killed
        bool refused;       // the fresh login finds the port closed
    } cases[] = {
        {"killed", false, false},
        {"wait_timeout", true, false},
        {"killed, fresh login refused", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        ConnectionSettings central = settings(Store::Central);
        Connection connection("Central");
        connection.setSettingsSource([&] { return central; });
        Query q(connection, {"select codprod from cadprod where excluido='N'"});
        {
            // Only this connection gets the short wait_timeout, whatever happens.
            struct Restore {
                std::string value;
                ~Restore() { execSql(Store::Central, "SET GLOBAL wait_timeout = " + value); }
            } restore{waitTimeout};
            if (c.byWaitTimeout)
                execSql(Store::Central, "SET GLOBAL wait_timeout = 1");
            EXPECT_EQ(countRows(q), 4);
        }
        if (c.byWaitTimeout) {
            for (int i = 0; i < 3000 && !queryRows(Store::Central, others).empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            killOtherSessions(Store::Central);
        }
        ASSERT_TRUE(queryRows(Store::Central, others).empty());
        if (c.refused)
            central.port = 1;

        const auto connections = statusCounter(Store::Central, "Connections");
        try {
            EXPECT_EQ(countRows(q), 4);
            EXPECT_FALSE(c.refused) << "no error";
            EXPECT_EQ(statusCounter(Store::Central, "Connections"), connections + 1);
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(c.refused) << e.what();
            EXPECT_EQ(std::string(e.what()), "Cannot connect to server on host '127.0.0.1':\n" +
                                                 systemSocketErrors().refused);
            EXPECT_FALSE(connection.connected());
        }
    }
}

// A session killed while its statement is sending rows: the rows that came are not taken
// for a result and the statement is not sent again; the next run logs in again.
TEST_F(StoreQueryTest, SessionKilledAfterTheFirstRowsFailsOnce)
{
    StockData data(settingsPath());
    Query q(data.Central, {"select seq, repeat('x', 1000), if(seq = 200, sleep(60), 0) "
                           "from seq_1_to_300"});
    const auto connections = statusCounter(Store::Central, "Connections");
    // The admin session is the killer's alone until it ends.
    std::jthread killer([] {
        const std::string sleeping = "SELECT ID FROM information_schema.PROCESSLIST WHERE "
                                     "STATE = 'User sleep' AND ID <> CONNECTION_ID()";
        for (int i = 0; i < 3000; ++i) {
            const auto rows = queryRows(Store::Central, sleeping);
            if (!rows.empty()) {
                execSql(Store::Central, "KILL CONNECTION " + rows[0][0]);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    try {
        countRows(q);
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Lost connection to MySQL server during query");
        EXPECT_EQ(e.code(), 2013u);
    }
    killer.join();
    EXPECT_FALSE(data.Central.connected());
    EXPECT_EQ(statusCounter(Store::Central, "Connections"), connections + 1);
    EXPECT_EQ(countRows(data.qryProdutos), 4);
}

// A statement the server rejects: its own text; the connection stays.
TEST_F(StoreQueryTest, RejectedStatementGivesServerTextAndKeepsTheConnection)
{
    StockData data(settingsPath());
    countRows(data.qryProdutos);
    Query missing(data.Central, {"select codprod from semtabela"});
    try {
        countRows(missing);
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Table 'beleza.semtabela' doesn't exist");
        EXPECT_EQ(e.code(), 1146u);
    }
    EXPECT_TRUE(data.Central.connected());
    EXPECT_EQ(countRows(data.qryProdutos), 4);
}

// Rows are handed over as they arrive; a reader that gives up leaves the rest unread and
// the connection dropped, and the next run logs in again.
TEST_F(StoreQueryTest, ReaderThatGivesUpLeavesTheRestUnread)
{
    StockData data(settingsPath());
    Query& q = data.qryProdutos;
    EXPECT_EQ(codes(q), (std::vector<Code>{{}, 2, 6, 1}));
    const unsigned long long connections = statusCounter(Store::Central, "Connections");
    int seen = 0;
    EXPECT_THROW(q.run([&](const Query::Row&) {
        if (++seen == 2)
            throw std::runtime_error("chega");
    }),
                 std::runtime_error);
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(data.Central.connected());
    EXPECT_EQ(codes(q), (std::vector<Code>{{}, 2, 6, 1}));
    EXPECT_EQ(statusCounter(Store::Central, "Connections"), connections + 1);
}
