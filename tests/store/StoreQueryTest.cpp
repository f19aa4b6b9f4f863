#include <stock/FormatSettings.h>
#include <stock/NumberFormat.h>
#include <store/DatabaseError.h>
#include <store/StockData.h>
#include <tests/support/TestServers.h>

#include <gtest/gtest.h>

#include <netdb.h>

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

class StoreQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        formatSettings() = FormatSettings{",", "."};
        loadFixture(Store::Central, "store.sql");
        loadFixture(Store::Branch, "store.sql");
    }

    static std::vector<std::string> codes(Query& query)
    {
        std::vector<std::string> result;
        for (query.first(); !query.eof(); query.next())
            result.push_back(query.fieldByName("codprod").asString());
        return result;
    }
};

} // namespace

// Every column as the refresh reads it, in the server's order by descricao.
TEST_F(StoreQueryTest, ProductQueryDeliversUndeletedRowsWithTheirValues)
{
    StockData data(settingsPath());
    Query& q = data.qryProdutos;
    q.open();
    ASSERT_TRUE(q.active());

    const struct {
        const char *codprod, *descricao, *und, *punit, *pcusto, *qtestoqueText;
        double qtestoque;
    } rows[] = {
        {"", "", "", "", "", "", 0}, // nulls sort first
        {"2", "Água micelar 🌸", "FR", "29,9", "15", "3,5", 3.5},
        {"6", "Base líquida", "UN", "1234567,89", "999,99", "-2,25", -2.25},
        {"1", "Batom vermelho", "UN", "12,5", "6,25", "10", 10},
    };
    ASSERT_EQ(q.recordCount(), 4);
    EXPECT_EQ(q.recNo(), 1);
    for (const auto& row : rows) {
        SCOPED_TRACE(q.recNo());
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.fieldByName("codprod").asString(), row.codprod);
        EXPECT_EQ(q.fieldByName("descricao").asString(), row.descricao);
        EXPECT_EQ(q.fieldByName("und").asString(), row.und);
        EXPECT_EQ(q.fieldByName("punit").asString(), row.punit);
        EXPECT_EQ(q.fieldByName("pcusto").asString(), row.pcusto);
        EXPECT_EQ(q.fieldByName("qtestoque").asString(), row.qtestoqueText);
        EXPECT_EQ(q.fieldByName("qtestoque").asFloat(), row.qtestoque);
        EXPECT_EQ(q.fieldByName("codprod").isNull(), *row.codprod == '\0');
        q.next();
    }
    // Next on the last row sets Eof and stays there.
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recNo(), 4);
    EXPECT_EQ(q.fieldByName("codprod").asString(), "1");
    EXPECT_EQ(q.fieldByName("CODPROD").asFloat(), 1);
    EXPECT_THROW(q.fieldByName("excluido"), DatabaseError);

    q.first();
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(q.recNo(), 1);
}

// Decimal and floating columns of every scale and size give the general form of their double.
TEST_F(StoreQueryTest, NumericColumnsGiveTheGeneralFormOfTheirDouble)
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
    q.open();
    ASSERT_EQ(q.recordCount(), 3002);
    const char* names[] = {"d2", "d3", "d6", "d0", "f"};
    for (const FormatSettings& separators : {FormatSettings{",", "."}, FormatSettings{".", ","}}) {
        formatSettings() = separators;
        for (q.first(); !q.eof(); q.next())
            for (int i = 0; i < 5; ++i) {
                const QueryColumn& column = q.fieldByName(names[i]);
                const char* raw = q.cell(i);
                ASSERT_EQ(column.asString(), raw ? formatGeneral(column.asFloat()) : "")
                    << names[i] << " = " << (raw ? raw : "null") << " at row " << q.recNo();
                // The server's text read as from_chars reads it, bit for bit.
                if (raw) {
                    double expected = 0;
                    std::from_chars(raw, raw + std::strlen(raw), expected);
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(column.asFloat()),
                              std::bit_cast<std::uint64_t>(expected))
                        << names[i] << " = " << raw;
                }
                // The value without the text is the one the text reads back as, bit for bit.
                const std::optional<double> value = column.decimalValue();
                if (i == 0 || i == 1) {
                    ASSERT_TRUE(value.has_value()) << names[i] << " at row " << q.recNo();
                }
                if (i == 4) {
                    ASSERT_FALSE(value.has_value());
                }
                if (value) {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(*value),
                              std::bit_cast<std::uint64_t>(*parseFloat(column.asString())))
                        << names[i] << " = " << raw << " at row " << q.recNo();
                }
            }
    }
    q.first();
    EXPECT_EQ(q.fieldByName("i").asString(), "-999");
    execSql(Store::Central, "DROP TABLE numeros");
}

TEST_F(StoreQueryTest, BranchQueryDeliversCodeAndQuantity)
{
    StockData data(settingsPath());
    Query& q = data.qryVoradive;
    q.open();
    std::multiset<std::pair<std::string, double>> got;
    for (; !q.eof(); q.next())
        got.emplace(q.fieldByName("codprod").asString(), q.fieldByName("qtestoque").asFloat());
    EXPECT_EQ(got, (std::multiset<std::pair<std::string, double>>{
                       {"", 0}, {"1", 10}, {"2", 3.5}, {"6", -2.25}}));
}

TEST_F(StoreQueryTest, EmptyResultAndNeverOpened)
{
    execSql(Store::Central, "DELETE FROM cadprod");
    StockData data(settingsPath());
    Query& q = data.qryProdutos;
    EXPECT_FALSE(q.active());
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_EQ(q.recNo(), 0);

    q.open();
    EXPECT_TRUE(q.active());
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recNo(), 0);
    EXPECT_EQ(q.fieldByName("descricao").asString(), "");
    EXPECT_EQ(q.fieldByName("qtestoque").asFloat(), 0);
}

// One login on first use; the open query is not sent again; a refresh reuses the login.
TEST_F(StoreQueryTest, ConnectsOnceAndOpenOnAnOpenQuerySendsNothing)
{
    StockData data(settingsPath());
    Query& q = data.qryProdutos;
    const auto connections = statusCounter(Store::Central, "Connections");
    EXPECT_FALSE(data.Central.connected());
    q.open();
    EXPECT_EQ(statusCounter(Store::Central, "Connections"), connections + 1);

    while (!q.eof())
        q.next();
    // Reading the counter is one statement of its own.
    const auto questions = statusCounter(Store::Central, "Questions");
    const auto perRead = statusCounter(Store::Central, "Questions") - questions;
    const auto before = statusCounter(Store::Central, "Questions");
    q.open();
    EXPECT_EQ(statusCounter(Store::Central, "Questions"), before + perRead);
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recNo(), q.recordCount());

    const auto beforeRefresh = statusCounter(Store::Central, "Questions");
    q.refresh();
    EXPECT_EQ(statusCounter(Store::Central, "Questions"), beforeRefresh + perRead + 1);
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
        data.qryProdutos.open();
        data.qryProdutos.open();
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
    q.open();
    EXPECT_EQ(codes(q), (std::vector<std::string>{"", "2", "6", "1"}));

    execSql(Store::Central, "INSERT INTO cadprod VALUES (7, 'Creme novo', 'UN', 8, 4, 2, 'N');"
                            "UPDATE cadprod SET punit = 13.75 WHERE codprod = 1;"
                            "UPDATE cadprod SET excluido = 'N' WHERE codprod = 3;"
                            "UPDATE cadprod SET excluido = 'S' WHERE codprod = 6;"
                            "DELETE FROM cadprod WHERE codprod IS NULL OR codprod = 2");
    q.refresh();
    EXPECT_TRUE(q.active());
    EXPECT_EQ(q.recordCount(), 3);
    EXPECT_EQ(codes(q), (std::vector<std::string>{"1", "3", "7"}));
    q.first();
    EXPECT_EQ(q.fieldByName("punit").asString(), "13,75");
}

// The server drops a kept connection between two runs (KILL, wait_timeout): the refresh, or
// the open of a query on that connection, logs in once more and runs without a word. When
// that fresh login fails too, its own error is what the user sees.
TEST_F(StoreQueryTest, DroppedConnectionIsReplacedOnceWithoutAMessage)
{
    const std::string others = "SELECT ID FROM information_schema.PROCESSLIST WHERE USER = "
                               "'root' AND ID <> CONNECTION_ID()";
    const auto waitTimeout = queryRows(Store::Central, "SELECT @@GLOBAL.wait_timeout")[0][0];
    const struct {
        const char* situation;
        bool byWaitTimeout; // else killed
        bool reopen;        // else refresh
        bool refused;       // the fresh login finds the port closed
    } cases[] = {
        {"killed, refresh", false, false, false},
        {"wait_timeout, refresh", true, false, false},
        {"wait_timeout, open", true, true, false},
        {"killed, fresh login refused", false, false, true},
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
            q.open();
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
            if (c.reopen) {
                q.close();
                q.open();
            } else {
                q.refresh();
            }
            EXPECT_FALSE(c.refused) << "no error";
            EXPECT_EQ(q.recordCount(), 4);
            EXPECT_EQ(statusCounter(Store::Central, "Connections"), connections + 1);
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(c.refused) << e.what();
            EXPECT_EQ(std::string(e.what()), "Cannot connect to server on host '127.0.0.1':\n"
                                             "Connection refused.\nSocket Error Code: 111($6F)");
            EXPECT_FALSE(q.active());
            EXPECT_FALSE(connection.connected());
        }
    }
}

// A session killed while its statement is sending rows: the rows that came are not taken
// for a result and the statement is not sent again; the next Open logs in again.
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
        q.open();
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Lost connection to MySQL server during query");
        EXPECT_EQ(e.code(), 2013u);
    }
    killer.join();
    EXPECT_FALSE(q.active());
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_FALSE(data.Central.connected());
    EXPECT_EQ(statusCounter(Store::Central, "Connections"), connections + 1);

    data.qryProdutos.open();
    EXPECT_EQ(data.qryProdutos.recordCount(), 4);
}

// A statement the server rejects: its own text; the connection stays.
TEST_F(StoreQueryTest, RejectedStatementGivesServerTextAndKeepsTheConnection)
{
    StockData data(settingsPath());
    data.qryProdutos.open();
    Query missing(data.Central, {"select codprod from semtabela"});
    try {
        missing.open();
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Table 'beleza.semtabela' doesn't exist");
        EXPECT_EQ(e.code(), 1146u);
    }
    EXPECT_FALSE(missing.active());
    EXPECT_TRUE(data.Central.connected());
    data.qryProdutos.refresh();
    EXPECT_EQ(data.qryProdutos.recordCount(), 4);
}

// Rows heard of as they arrive: each can be read then, held ones can be released, and a
// reader that gives up leaves the rest unread and the query closed.
TEST_F(StoreQueryTest, RowsCanBeTakenAsTheyArrive)
{
    StockData data(settingsPath());
    Query& q = data.qryProdutos;
    std::vector<std::string> seen;
    std::vector<int> held;
    q.open([&](int count) {
        held.push_back(count);
        seen.push_back(q.fieldByName("codprod").asString());
        if (seen.size() == 2) { // the first two stay held, then go
            q.moveTo(0);
            seen.push_back(q.fieldByName("codprod").asString());
            q.releaseRows();
        }
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"", "2", "", "6", "1"}));
    EXPECT_EQ(held, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(codes(q), (std::vector<std::string>{"6", "1"}));

    const unsigned long long connections = statusCounter(Store::Central, "Connections");
    EXPECT_THROW(q.refresh([&](int count) {
        if (count == 2)
            throw std::runtime_error("chega");
    }),
                 std::runtime_error);
    EXPECT_FALSE(q.active());
    EXPECT_FALSE(data.Central.connected());
    q.open();
    EXPECT_EQ(codes(q), (std::vector<std::string>{"", "2", "6", "1"}));
    EXPECT_EQ(statusCounter(Store::Central, "Connections"), connections + 1);
}
