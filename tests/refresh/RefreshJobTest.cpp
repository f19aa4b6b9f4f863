/*
 * Drives a refresh::RefreshJob against the central and branch test servers through a JobWatcher
 * that plays the window, and checks the merged grid, the two totals, the gauge and the warnings.
 * SetUp reloads both fixtures, resets the widened columns and writes a fresh settings file before
 * each test, so a case that alters tables or settings leaves nothing behind for the next. Each
 * test builds a job on that file, attaches a watcher and calls Button1Click, which waits in an
 * event loop for finished or failed. A failed run comes back as a thrown exception, caught by
 * failedRunMessage or an inline try block.
 */
#include "JobWatcher.h"
#include "SilentListener.h"

#include <refresh/RefreshJob.h>
#include <stock/FormatSettings.h>
#include <store/DatabaseError.h>
#include <tests/support/StallingProxy.h>
#include <tests/support/TestServers.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using testsupport::Store;

namespace {

using Row = std::vector<std::string>;

// Turns the watcher's last result into display strings, one per column of stock::kStockColumns in
// that order, so whole rows can be compared with literal tables; with no result yet it gives no
// rows, and after a failed run it still shows the previous result.
std::vector<Row> gridRows(const JobWatcher& window)
{
    std::vector<Row> rows;
    if (!window.result)
        return rows;
    for (const stock::StockRow& stockRow : window.result->rows) {
        Row row;
        for (const stock::StockColumn column : stock::kStockColumns) // the grid's columns
            row.push_back(stock::displayText(stockRow, column));
        rows.push_back(row);
    }
    return rows;
}

// Runs a refresh that must fail and gives the error's message.
std::string failedRunMessage(JobWatcher& refresh)
{
    // Button1Click rethrows every error except store::Cancelled; a run that ends normally or is
    // cancelled falls through to ADD_FAILURE, which fails the test without stopping it, and an
    // empty message is returned.
    try {
        refresh.Button1Click();
    } catch (const std::exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "the run did not fail";
    return {};
}

class RefreshJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These settings give the totals their comma decimals and dot grouping, as in 1.234,50.
        stock::formatSettings() = {",", "."};
        testsupport::loadFixture(Store::Central, "refresh_central.sql");
        testsupport::loadFixture(Store::Branch, "refresh_branch.sql");
        // Some cases widen columns; a failed one must not leave them so for the next.
        for (Store store : {Store::Central, Store::Branch})
            testsupport::execSql(store, "alter table cadprod modify pcusto decimal(12,2),"
                                        " modify qtestoque decimal(12,3)");
        // The file name carries this process's id, so test processes running at the same time
        // write separate files; TearDown removes it.
        m_settings = (std::filesystem::temp_directory_path() /
                      ("refresh-" + std::to_string(QCoreApplication::applicationPid()) + ".ini"))
                         .string();
        testsupport::writeSettings(m_settings);
    }
    void TearDown() override { std::filesystem::remove(m_settings); }

    std::string m_settings;
};

// The grid the two fixtures give, in description order. In row 1 the total quantity 5 is central
// 03 plus branch 02, and 5 × 10,50 = 52,50 and 5 × 7,25 = 36,25; an empty branch column means the
// branch has no such product, an empty price shows where the store has none.
const std::vector<Row> kFixtureRows = {
    {"1", "Água micelar 200 ml", "FR", "7,25", "10,50", "5", "03", "02", "52,50", "36,25"},
    {"2", "Base líquida", "UN", "12,00", "20,00", "-3", "-04", "01", "-60,00", "-36,00"},
    {"3", "Condicionador", "FR", "5,00", "", "2", "02", "", "0,00", "10,00"},
    {"4", "Desodorante", "UN", "4,00", "8,00", "6", "00", "06", "48,00", "24,00"},
    {"6", "Fixador", "UN", "0,00", "0,00", "7", "07", "", "0,00", "0,00"},
    {"7", "Gel", "KG", "0,50", "1,00", "6", "02", "04", "6,00", "3,00"},
    {"8", "Hena", "CX", "", "2,00", "0", "01", "-01", "0,00", "0,00"},
};

TEST_F(RefreshJobTest, MergesBothStoresAndShowsThePositiveTotals)
{
    refresh::RefreshJob job(m_settings);
    JobWatcher window(job);
    JobWatcher& refresh = window;

    ASSERT_TRUE(refresh.Button1Click());

    EXPECT_EQ(gridRows(window), kFixtureRows);
    // Only positive row totals count: Base líquida's -36,00 and -60,00 are left out of both
    // labels.
    EXPECT_EQ(window.label3, "73,25");  // 36,25 + 10 + 24 + 3
    EXPECT_EQ(window.label4, "106,50"); // 52,50 + 48 + 6
    EXPECT_TRUE(window.warnings.empty());
    EXPECT_TRUE(window.gaugeVisible);
    // The maximum is the merged row count, 7, and the finished run leaves the bar full.
    EXPECT_EQ(window.gaugeMax, 7);
    EXPECT_EQ(window.gaugePercent(), 100);
    EXPECT_TRUE(window.result->branchRead);
}

TEST_F(RefreshJobTest, SecondRunReadsTheServersAgain)
{
    refresh::RefreshJob job(m_settings);
    JobWatcher window(job);
    JobWatcher& refresh = window;
    ASSERT_TRUE(refresh.Button1Click());

    // Central row 1 goes to 10, so 10 + 2 = 12 in all; product 8 is marked deleted and drops out;
    // two new products come in, giving 7 - 1 + 2 = 8 rows.
    testsupport::execSql(Store::Central,
                         "update cadprod set qtestoque = 10 where codprod = 1;"
                         "update cadprod set excluido = 'S' where codprod = 8;"
                         "insert into cadprod values (9, 'Iluminador', 'UN', 30, 15, 1, 'N'),"
                         "(10, 'Batom', 'UN', 12, 6, 0, 'N')");
    // Product 4's stock was all in the branch, so its row keeps showing with quantity 0 and zero
    // totals.
    testsupport::execSql(Store::Branch, "delete from cadprod where codprod = 4");
    ASSERT_TRUE(refresh.Button1Click());

    const std::vector<Row> rows = gridRows(window);
    ASSERT_EQ(rows.size(), 8u);
    // 12 × 10,50 = 126,00 and 12 × 7,25 = 87,00.
    EXPECT_EQ(rows[0], (Row{"1", "Água micelar 200 ml", "FR", "7,25", "10,50", "12", "10", "02",
                            "126,00", "87,00"}));
    EXPECT_EQ(rows[2][0], "10"); // Batom, by description
    EXPECT_EQ(rows[4],
              (Row{"4", "Desodorante", "UN", "4,00", "8,00", "0", "00", "", "0,00", "0,00"}));
    EXPECT_EQ(rows[7][0], "9");
    EXPECT_EQ(window.gaugeMax, 8);
    EXPECT_EQ(window.gaugePercent(), 100);
    EXPECT_EQ(window.label3, "115,00"); // 87 + 10 + 3 + 15
    EXPECT_EQ(window.label4, "162,00"); // 126 + 6 + 30
}

TEST_F(RefreshJobTest, TotalsAreRoundedAndGrouped)
{
    struct Case {
        const char* centralRows;
        const char* label3;
        const char* label4;
    };
    const Case cases[] = {
        {"", "0,00", "0,00"},
        {"(1, 'A', 'UN', 1234.50, 0.125, 1, 'N')", "0,13", "1.234,50"},
        {"(1, 'A', 'UN', 1234567.89, 0.01, 1, 'N'), (2, 'B', 'UN', 0.01, 0.01, 1, 'N')", "0,02",
         "1.234.567,90"},
        {"(1, 'A', 'UN', 5, 5, -2, 'N'), (2, 'B', 'UN', 5, 5, 0, 'N')", "0,00", "0,00"},
    };
    // With the branch emptied, each case's totals come from its central rows alone.
    testsupport::execSql(Store::Branch, "delete from cadprod");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centralRows);
        // pcusto is widened to three decimals so a cost like 0.125 is stored as given and the
        // rounding seen is the refresh's: 0.125 shows as 0,13, 0.01 + 0.01 as 0,02, and the last
        // case's rows with quantity -2 and 0 give no positive total.
        testsupport::execSql(Store::Central,
                             std::string("alter table cadprod modify pcusto decimal(12,3);"
                                         "delete from cadprod") +
                                 (*c.centralRows
                                      ? std::string(";insert into cadprod values ") + c.centralRows
                                      : std::string()));
        refresh::RefreshJob job(m_settings);
        JobWatcher window(job);
        // Set beforehand, so the empty case's 0,00 must come from the run and not from the
        // watcher's initial labels.
        window.label3 = window.label4 = "previous";
        JobWatcher& refresh = window;
        ASSERT_TRUE(refresh.Button1Click());
        EXPECT_EQ(window.label3, c.label3);
        EXPECT_EQ(window.label4, c.label4);
        EXPECT_TRUE(window.warnings.empty());
    }
}

TEST_F(RefreshJobTest, EmptyResults)
{
    testsupport::execSql(Store::Central, "delete from cadprod");
    testsupport::execSql(Store::Branch, "delete from cadprod");
    refresh::RefreshJob job(m_settings);
    JobWatcher window(job);
    // Stale progress from before; Button1Click clears it at the start, and the empty run sets
    // gaugeMax to 0, which gaugePercent reads as 0.
    window.gaugeProgress = 40;
    JobWatcher& refresh = window;

    ASSERT_TRUE(refresh.Button1Click());
    EXPECT_TRUE(window.result->rows.empty());
    EXPECT_EQ(window.gaugeMax, 0);
    EXPECT_EQ(window.gaugePercent(), 0);
    EXPECT_EQ(window.label3, "0,00");
    EXPECT_EQ(window.label4, "0,00");
    EXPECT_TRUE(window.warnings.empty()); // an empty branch is no failure
}

// Sessions of the program's accounts on a store, once the server has taken the quits sent to
// it (the test's own admin session aside).
int programSessions(Store store, int expected)
{
    // Counts sessions of the accounts the program logs in with, leaving out this query's own
    // connection. The count is polled every 10 ms for up to 60 seconds until it equals expected;
    // the last count read is returned either way, so a mismatch shows in the assertion's message.
    const std::string count = "select count(*) from information_schema.processlist where user "
                              "in ('root', 'outro') and id <> connection_id()";
    int sessions = -1;
    for (QDeadlineTimer deadline(60000); !deadline.hasExpired(); QThread::msleep(10)) {
        sessions = std::stoi(testsupport::queryRows(store, count)[0][0]);
        if (sessions == expected)
            break;
    }
    return sessions;
}

// The settings file is read at each run: a kept connection made otherwise gives way to a new
// one, made with the settings as they are now; the same settings keep it.
TEST_F(RefreshJobTest, ChangedSettingsConnectAnewAndTheSameKeepTheConnection)
{
    const store::ConnectionSettings branch = testsupport::settings(Store::Branch);
    const std::string tls = testsupport::serversDir() + "/tls/";
    // A second database holding only product 500, and a second account that may read only
    // beleza.cadprod, so the Database and Username changes can be told apart by the data they
    // return.
    testsupport::execSql(
        Store::Central, "create database if not exists outra;"
                        "create table if not exists outra.cadprod like beleza.cadprod;"
                        "delete from outra.cadprod;"
                        "insert into outra.cadprod values (500, 'Outra base', 'UN', 1, 1, 1, 'N');"
                        "create user if not exists 'outro'@'127.0.0.1' identified by 'outra-senha';"
                        "grant select on beleza.cadprod to 'outro'@'127.0.0.1'");
    struct Case {
        std::string central; // changed keys of [Central]
        // New logins each server should see during the second run, measured with the server's
        // Connections status counter.
        int centralLogins, branchLogins;
        int centralSessions;  // the program's, after the second run
        const char* code;     // a product only that data has; null: none
        const char* errorHas; // null: the run succeeds
    };
    // The empty change keeps the connection: no logins, one program session. Pointing Central at
    // the branch's server moves the login there and leaves the central server with no program
    // session. The verify-ca case counts its one failed login and leaves no session.
    const Case cases[] = {
        {"", 0, 0, 1, nullptr, nullptr},
        // The branch's server, with the branch's data, as the central store.
        {"Server=127.0.0.2\nPort=" + std::to_string(branch.port) + "\nPassword=" + branch.password,
         0, 1, 0, "99", nullptr},
        {"Database=outra", 1, 0, 1, "500", nullptr},
        {"Username=outro\nPassword=outra-senha", 1, 0, 1, nullptr, nullptr},
        {"SslMode=disabled", 1, 0, 1, nullptr, nullptr},
        {"ReadTimeout=60", 1, 0, 1, nullptr, nullptr},
        {"ConnectTimeout=10", 1, 0, 1, nullptr, nullptr},
        // A stricter mode is met, not passed over: the server's certificate is not from this
        // authority.
        {"SslMode=verify-ca\nSslCa=" + tls + "other-ca.pem", 1, 0, 0, nullptr,
         "A conexão segura (TLS) com Central (127.0.0.1) falhou"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.central);
        // Each case starts from the default settings, so its first run sets up the kept
        // connections the second run is measured against.
        testsupport::writeSettings(m_settings);
        refresh::RefreshJob job(m_settings);
        JobWatcher window(job);
        JobWatcher& refresh = window;
        ASSERT_TRUE(refresh.Button1Click());
        // Taken after the first run, so only the second run's logins count.
        const auto centralBefore = testsupport::statusCounter(Store::Central, "Connections");
        const auto branchBefore = testsupport::statusCounter(Store::Branch, "Connections");

        testsupport::writeSettings(m_settings, c.central);
        if (c.errorHas) {
            const std::string message = failedRunMessage(refresh);
            EXPECT_NE(message.find(c.errorHas), std::string::npos) << message;
        } else {
            ASSERT_TRUE(refresh.Button1Click());
        }
        EXPECT_EQ(testsupport::statusCounter(Store::Central, "Connections"),
                  centralBefore + c.centralLogins);
        EXPECT_EQ(testsupport::statusCounter(Store::Branch, "Connections"),
                  branchBefore + c.branchLogins);
        const std::vector<Row> rows = gridRows(window);
        // Where the new settings reach other data, a product only that data has must appear;
        // otherwise the grid is the fixture's, which for the failing case is the first run's
        // result kept in place.
        if (c.code) {
            EXPECT_TRUE(
                std::ranges::any_of(rows, [&](const Row& row) { return row[0] == c.code; }));
        } else {
            EXPECT_EQ(rows, kFixtureRows);
        }
        // The connection given up is closed.
        EXPECT_EQ(programSessions(Store::Central, c.centralSessions), c.centralSessions);
    }
    // The extra database and account are removed so later tests see only the fixture's.
    testsupport::execSql(Store::Central, "drop database outra; drop user 'outro'@'127.0.0.1'");
}

TEST_F(RefreshJobTest, UnreachableBranchWarnsOncePerRunAndCentralStillFills)
{
    // The third argument holds the branch's keys: nothing listens on port 1 of the branch's host,
    // so its connect fails while the central works.
    testsupport::writeSettings(m_settings, {}, "Port=1");
    refresh::RefreshJob job(m_settings);
    JobWatcher window(job);
    JobWatcher& refresh = window;

    // Two runs on the same job, to show the warning is raised anew by each run.
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(refresh.Button1Click());
        ASSERT_EQ(window.warnings.size(), std::size_t(run));
        // Why, for whoever asks: the error's own message.
        EXPECT_EQ(
            window.warnings.back().rfind("Cannot connect to server on host '127.0.0.2':\n", 0), 0u)
            << window.warnings.back();
        EXPECT_EQ(window.result->branchMissingReason, window.warnings.back());
        EXPECT_FALSE(window.result->branchRead);
        const std::vector<Row> rows = gridRows(window);
        ASSERT_EQ(rows.size(), kFixtureRows.size());
        for (const Row& row : rows)
            EXPECT_EQ(row[7], "") << row[0]; // no branch quantity anywhere
        // Row 1's total is only its central 3, the branch's 2 left out.
        EXPECT_EQ(rows[0][5], "3");
    }

    // The branch back: the next run connects again.
    testsupport::writeSettings(m_settings);
    ASSERT_TRUE(refresh.Button1Click());
    // No new warning once the branch is back.
    EXPECT_EQ(window.warnings.size(), 2u);
    EXPECT_EQ(gridRows(window), kFixtureRows);
}

TEST_F(RefreshJobTest, UnreachableCentralEndsTheRunAndTheNextRunRecovers)
{
    testsupport::writeSettings(m_settings, "Port=1");
    refresh::RefreshJob job(m_settings);
    JobWatcher window(job);
    // Values a previous run could have left; the failed run must keep the labels and only empty
    // the gauge.
    window.label3 = "1,00";
    window.label4 = "2,00";
    window.gaugeProgress = 30;
    JobWatcher& refresh = window;

    const std::string message = failedRunMessage(refresh);
    EXPECT_EQ(message.rfind("Cannot connect to server on host '127.0.0.1':\n", 0), 0u) << message;
    EXPECT_FALSE(job.running());
    EXPECT_EQ(window.result, nullptr); // nothing of a failed run is seen
    EXPECT_EQ(window.label3, "1,00");
    EXPECT_EQ(window.label4, "2,00");
    // gaugeMax keeps its initial 100, as no progress signal arrived.
    EXPECT_EQ(window.gaugeMax, 100);
    EXPECT_EQ(window.gaugeProgress, 0); // this run brought nothing

    testsupport::writeSettings(m_settings);
    ASSERT_TRUE(refresh.Button1Click());
    EXPECT_EQ(gridRows(window), kFixtureRows);
    EXPECT_EQ(window.label3, "73,25");
}

TEST_F(RefreshJobTest, FailedRunLeavesThePreviousResultAndAnEmptyGauge)
{
    struct Case {
        Store store;
        const char* sql;
        const char* message;
        const char* branchSql = nullptr; // run on the branch as well
    };
    // Each case breaks the data so the run fails partway with exactly this message; the last
    // case's sale totals add up past what the refresh can count.
    const Case cases[] = {
        // A product without a code cannot be looked up in the branch. "Escova" sorts after
        // the first four products.
        {Store::Central, "insert into cadprod values (NULL, 'Escova', 'UN', 1, 1, 1, 'N')",
         "Invalid value for field 'codprod'"},
        // A quantity that does not fit a stock figure must not wrap into one.
        {Store::Central,
         "alter table cadprod modify qtestoque decimal(15,3);"
         "insert into cadprod values (50, 'Escova', 'UN', 1, 1, 3000000000, 'N')",
         "Quantidade em estoque fora do limite no produto 50 da loja central: 3000000000"},
        {Store::Branch,
         "alter table cadprod modify qtestoque decimal(15,3);"
         "insert into cadprod values (60, 'Pente', 'UN', 1, 1, -3000000000, 'N')",
         "Quantidade em estoque fora do limite no produto 60 da filial: -3000000000"},
        // Each store's quantity fits, their sum does not.
        {Store::Central,
         "alter table cadprod modify qtestoque decimal(15,3);"
         "insert into cadprod values (70, 'Escova', 'UN', 1, 1, 2000000000, 'N')",
         "Quantidade em estoque somada fora do limite no produto 70: 2000000000 da loja central e "
         "2000000000 da filial",
         "alter table cadprod modify qtestoque decimal(15,3);"
         "insert into cadprod values (70, 'Escova', 'UN', 1, 1, 2000000000, 'N')"},
        // A sale total that rounds up to 2^63 ten-thousandths cannot be counted.
        {Store::Central,
         "delete from cadprod; alter table cadprod modify punit decimal(16,4);"
         "insert into cadprod values (101, 'A', 'UN', 9223372036.8547, 0, 99603, 'N'),"
         "(102, 'B', 'UN', 1768531737.7453, 0, 1, 'N'),"
         "(103, 'C', 'UN', 44285249.5874, 0, 82644, 'N')",
         "Total de estoque grande demais para ser somado"},
    };
    // A first good run gives the result that each failed run must leave in place.
    refresh::RefreshJob job(m_settings);
    JobWatcher window(job);
    JobWatcher& refresh = window;
    ASSERT_TRUE(refresh.Button1Click());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        testsupport::execSql(c.store, c.sql);
        if (c.branchSql)
            testsupport::execSql(Store::Branch, c.branchSql);
        EXPECT_EQ(failedRunMessage(refresh), c.message);
        EXPECT_EQ(gridRows(window), kFixtureRows);
        EXPECT_TRUE(window.result->branchRead);
        EXPECT_EQ(window.label3, "73,25");
        EXPECT_EQ(window.label4, "106,50");
        // The run read rows before it failed; the gauge does not say so.
        EXPECT_EQ(window.gaugeProgress, 0);
        EXPECT_TRUE(window.warnings.empty());

        // Once the data is mended the next run is whole again.
        testsupport::loadFixture(c.store, c.store == Store::Central ? "refresh_central.sql"
                                                                    : "refresh_branch.sql");
        if (c.branchSql)
            testsupport::loadFixture(Store::Branch, "refresh_branch.sql");
        ASSERT_TRUE(refresh.Button1Click());
        EXPECT_EQ(gridRows(window), kFixtureRows);
        EXPECT_EQ(window.gaugePercent(), 100);
    }
}

// While the central sends nothing of its answer, the gauge claims no progress (the last
// run's full bar included); a cancelled run leaves it empty.
TEST_F(RefreshJobTest, GaugeShowsNoProgressWhileTheCentralHoldsItsAnswer)
{
    // A proxy between the job and the central server, so the test can hold back the central's
    // answer.
    testsupport::StallingProxy proxy(testsupport::settings(Store::Central));
    testsupport::writeSettings(m_settings, "Port=" + std::to_string(proxy.settings().port));
    refresh::RefreshJob job(m_settings);
    JobWatcher window(job);
    JobWatcher& refresh = window;
    ASSERT_TRUE(refresh.Button1Click());
    ASSERT_EQ(window.gaugePercent(), 100);

    proxy.holdNextAnswer(0); // the kept connection's next request is the product statement
    int percentWhileHeld = -1;
    QTimer watch;
    // Runs every 10 ms on the event loop Button1Click waits in; once the proxy reports the request
    // held, it reads the gauge and cancels, which Button1Click reports through lastRunCancelled
    // instead of throwing.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!proxy.waitUntilStalled(std::chrono::seconds(0)))
            return;
        watch.stop();
        percentWhileHeld = window.gaugePercent();
        job.cancel();
    });
    watch.start(10);
    ASSERT_TRUE(refresh.Button1Click());
    EXPECT_TRUE(window.lastRunCancelled);
    EXPECT_EQ(percentWhileHeld, 0);
    EXPECT_EQ(window.gaugeProgress, 0);
    // The cancelled run leaves the first run's grid shown.
    EXPECT_EQ(gridRows(window), kFixtureRows);
}

TEST_F(RefreshJobTest, ClickDuringARunStartsNoNestedRun)
{
    testsupport::writeSettings(m_settings, {}, "Port=1");
    refresh::RefreshJob job(m_settings);
    JobWatcher window(job);
    JobWatcher& refresh = window;
    std::vector<bool> nested;
    // The branch warning is up while the run goes on; so do the timer's clicks.
    window.onWarning = [&] { nested.push_back(refresh.Button1Click()); };
    QTimer clicks;
    QObject::connect(&clicks, &QTimer::timeout, [&] {
        if (job.running())
            nested.push_back(refresh.Button1Click());
    });
    // A zero-interval timer fires on each pass of the run's event loop, so clicks arrive while the
    // job runs; each must return false.
    clicks.start(0);

    ASSERT_TRUE(refresh.Button1Click());
    clicks.stop();
    ASSERT_FALSE(nested.empty());
    EXPECT_EQ(nested, std::vector<bool>(nested.size(), false));
    EXPECT_EQ(window.result->rows.size(), kFixtureRows.size());
    // The nested clicks started no run, so the branch warning came only once.
    EXPECT_EQ(window.warnings.size(), 1u);
}

TEST_F(RefreshJobTest, BranchHangingInItsHandshakeCostsOneTimeOutWhileEventsFlow)
{
    // Its port accepts connections and never answers, so the branch's connect waits out the
    // one-second ConnectTimeout.
    SilentListener silentBranch;
    testsupport::writeSettings(m_settings, {}, silentBranch.settingsLines());
    refresh::RefreshJob job(m_settings);
    JobWatcher window(job);
    JobWatcher& refresh = window;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    ASSERT_TRUE(refresh.Button1Click());
    // Ticks counted during Button1Click show the event loop kept running while the branch
    // handshake hung.
    EXPECT_GT(ticks, 0); // the event loop ran during the hang
    ASSERT_EQ(window.warnings.size(), 1u);
    EXPECT_NE(window.warnings[0].find("timed out"), std::string::npos) << window.warnings[0];
    const std::vector<Row> rows = gridRows(window);
    ASSERT_EQ(rows.size(), kFixtureRows.size());
    EXPECT_EQ(rows[0][7], "");
    // The branch's failure still leaves a full bar over the central rows.
    EXPECT_EQ(window.gaugePercent(), 100);
}

TEST_F(RefreshJobTest, WarningComesBeforeTheCentralErrorWhicheverEndsFirst)
{
    SilentListener silentCentral;
    SilentListener silentBranch;
    struct Case {
        std::string central, branch;
        const char* errorStart;
    };
    const Case cases[] = {
        // The central refuses at once, the branch answers only with its time-out.
        {"Port=1", silentBranch.settingsLines(), "Cannot connect to server on host '127.0.0.1':"},
        // Neither answers: one click costs one time-out, both running at once.
        {silentCentral.settingsLines(), silentBranch.settingsLines(),
         "Cannot connect to server on host '127.0.0.1': Connection timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.central);
        testsupport::writeSettings(m_settings, c.central, c.branch);
        refresh::RefreshJob job(m_settings);
        JobWatcher window(job);
        JobWatcher& refresh = window;
        std::vector<std::string> seen;
        // The warning is recorded when shown and the error when Button1Click throws, so seen holds
        // the order in which the window got them.
        window.onWarning = [&] { seen.push_back("warning"); };
        try {
            refresh.Button1Click();
            ADD_FAILURE() << "the run did not fail";
        } catch (const std::exception& e) {
            seen.push_back(e.what());
        }
        // One warning, then the error, even in the first case where the central fails before the
        // branch times out.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], "warning");
        EXPECT_EQ(seen[1].rfind(c.errorStart, 0), 0u) << seen[1];
    }
}

TEST_F(RefreshJobTest, CancelDuringAConnectEndsTheRunQuietly)
{
    refresh::RefreshJob job(m_settings);
    JobWatcher window(job);
    // Kept so the test can drop the job's connections, making the next run connect with the
    // settings as written.
    store::StockData& data = job.stores();
    JobWatcher& refresh = window;
    ASSERT_TRUE(refresh.Button1Click());

    SilentListener silentCentral;
    SilentListener silentBranch;
    testsupport::writeSettings(m_settings, silentCentral.settingsLines(),
                               silentBranch.settingsLines());
    data.Central.disconnect(); // the next run connects, and so reads the settings again
    data.Voradive.disconnect();
    // Cancelled 20 ms in, while both connects hang on the silent listeners; the run ends as
    // cancelled with no branch warning.
    QTimer::singleShot(20, [&] { job.cancel(); });
    ASSERT_TRUE(refresh.Button1Click());
    EXPECT_TRUE(window.lastRunCancelled);
    EXPECT_FALSE(job.running());
    EXPECT_TRUE(window.warnings.empty());
    EXPECT_EQ(gridRows(window), kFixtureRows);
    EXPECT_EQ(window.label3, "73,25");

    // The next run is a whole one.
    testsupport::writeSettings(m_settings);
    // Dropped again so the good run connects with the default settings.
    data.Central.disconnect();
    data.Voradive.disconnect();
    ASSERT_TRUE(refresh.Button1Click());
    EXPECT_FALSE(window.lastRunCancelled);
    EXPECT_EQ(gridRows(window), kFixtureRows);
}

TEST_F(RefreshJobTest, SettingsErrorComesFirstAndAlone)
{
    const std::string missing = m_settings + ".missing";
    struct Case {
        std::string path;
        std::string central;
        std::string messageHas;
    };
    // A missing file names its path in the message; a bare Server line with no value gives the
    // message about the Server key.
    const Case cases[] = {
        {missing, {}, missing},
        {m_settings, "Server", "Falta a chave Server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.central);
        testsupport::writeSettings(m_settings, c.central);
        refresh::RefreshJob job(c.path);
        JobWatcher window(job);
        JobWatcher& refresh = window;
        try {
            refresh.Button1Click();
            ADD_FAILURE() << "the run did not fail";
        } catch (const store::SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.messageHas), std::string::npos) << e.what();
        }
        EXPECT_TRUE(window.warnings.empty());
        // gaugeVisible still false shows the error came out of job.start() itself, before
        // Button1Click set up a run.
        EXPECT_FALSE(window.gaugeVisible);
    }
}

} // namespace
