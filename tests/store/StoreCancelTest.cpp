#include <store/Connection.h>
#include <store/DatabaseError.h>
#include <store/Query.h>
#include <store/StoreReader.h>
#include <tests/support/StallingProxy.h>
#include <tests/support/TcpSocket.h>
#include <tests/support/TestServers.h>

#include <gtest/gtest.h>
#include <mysql.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace store;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Rows enough that the proxy holds most of them back.
const std::vector<std::string> manyRows = {"select seq, repeat('x', 100) from seq_1_to_200000"};

// The central test server offers TLS: the default SslMode takes it, disabled does not.
ConnectionSettings settings(Store store, bool tls)
{
    ConnectionSettings result = testsupport::settings(store);
    if (!tls)
        result.sslMode = SslMode::Disabled;
    return result;
}

bool encrypted(Connection& connection)
{
    return connection.connected() && mysql_get_ssl_cipher(connection.handle()) != nullptr;
}

bool eventually(const std::function<bool()>& condition)
{
    for (auto until = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms))
        if (condition())
            return true;
    return false;
}

class StoreCancelTest : public ::testing::Test {
protected:
    void SetUp() override { loadFixture(Store::Central, "store.sql"); }

    // A connection to the central store, whose settings the test may change.
    ConnectionSettings m_settings = settings(Store::Central);
    Connection m_central{"Central"};
    StoreCancelTest()
    {
        m_central.setSettingsSource([this] { return m_settings; });
    }
};

} // namespace

// A cancel from another thread ends each kind of wait at once with Cancelled and drops the
// connection, in clear and over TLS; after resetCancel() the connection works again.
TEST_F(StoreCancelTest, CancelEndsAnyWaitAndTheNextUseConnectsAgain)
{
    enum class Hold { None, Greeting, Login, Answer };
    const struct {
        const char* situation;
        bool tls;
        bool lookupHangs;  // the server's name never resolves
        Hold hold;         // where the proxy stalls (None: no proxy, straight to the server)
        std::size_t bytes; // of the answer that pass before the stall
        std::vector<std::string> statement;
        std::string lock; // taken by another session meanwhile
    } cases[] = {
        {"name lookup", true, true, Hold::None, 0, {"select 1"}, ""},
        {"connect, no greeting", true, false, Hold::Greeting, 0, {"select 1"}, ""},
        {"login held", false, false, Hold::Login, 0, {"select 1"}, ""},
        {"TLS handshake held", true, false, Hold::Login, 0, {"select 1"}, ""},
        {"statement held by a lock",
         false,
         false,
         Hold::None,
         0,
         {"select codprod from cadprod"},
         "cadprod"},
        {"TLS, statement held by a lock",
         true,
         false,
         Hold::None,
         0,
         {"select codprod from cadprod"},
         "cadprod"},
        {"fetch of rows", false, false, Hold::Answer, 64 * 1024, manyRows, ""},
        {"TLS, fetch of rows", true, false, Hold::Answer, 64 * 1024, manyRows, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        std::unique_ptr<StallingProxy> proxy;
        m_settings = settings(Store::Central, c.tls);
        if (c.hold != Hold::None) {
            proxy = std::make_unique<StallingProxy>(m_settings);
            m_settings = proxy->settings();
            m_settings.connectTimeout = 600;
            if (c.hold == Hold::Greeting)
                proxy->holdNextAnswer(0);
            if (c.hold == Hold::Login)
                proxy->holdAfterGreeting();
        }
        if (c.hold == Hold::Answer) { // the statement's answer is held, not the login
            m_central.connect();
            EXPECT_EQ(encrypted(m_central), c.tls);
            proxy->holdNextAnswer(c.bytes);
        }
        if (!c.lock.empty())
            execSql(Store::Central, "LOCK TABLES " + c.lock + " WRITE");
        // A lookup that hangs until the test ends, as on an unreachable DNS server.
        auto lookup = std::make_shared<std::promise<void>>();
        std::shared_future<void> lookupEnds = lookup->get_future().share();
        std::atomic<bool> lookingUp{false};
        if (c.lookupHangs) {
            m_settings.server = "loja-central";
            m_central.setResolver([lookupEnds, &lookingUp](const std::string&, std::string&) {
                lookingUp = true;
                lookupEnds.wait();
                return systemSocketErrors().lookupFailed;
            });
        }

        Query query(m_central, c.statement);
        auto run = std::async(std::launch::async, [&]() -> std::string {
            try {
                testsupport::runQuery(query);
                return "ran";
            } catch (const Cancelled&) {
                return "cancelled";
            } catch (const std::exception& e) {
                return e.what();
            }
        });
        if (proxy) {
            EXPECT_TRUE(proxy->waitUntilStalled(30s));
        } else if (c.lookupHangs) {
            EXPECT_TRUE(eventually([&] { return lookingUp.load(); }));
        } else {
            EXPECT_TRUE(eventually([] {
                return !queryRows(Store::Central,
                                  "SELECT ID FROM information_schema.PROCESSLIST WHERE "
                                  "STATE LIKE 'Waiting for table%'")
                            .empty();
            }));
        }
        m_central.cancel();
        const bool ended = run.wait_for(60s) == std::future_status::ready;
        if (!c.lock.empty())
            execSql(Store::Central, "UNLOCK TABLES"); // also lets a run that was not ended go
        proxy.reset();
        ASSERT_TRUE(ended);
        EXPECT_EQ(run.get(), "cancelled");
        EXPECT_FALSE(m_central.connected());
        lookup->set_value();
        m_central.setResolver(nullptr);

        m_central.resetCancel();
        m_settings = settings(Store::Central, c.tls);
        Query check(m_central, {"select codprod from cadprod"});
        EXPECT_EQ(testsupport::runQuery(check), 6);
        EXPECT_EQ(encrypted(m_central), c.tls);
        m_central.disconnect();
    }
}

// A server that sends nothing for ReadTimeout seconds fails like one that cannot be
// reached, before its first row or in the middle of them, in clear and over TLS; a kept
// connection that times out is not tried again.
TEST_F(StoreCancelTest, ReadTimeoutEndsAStalledStatement)
{
    const struct {
        const char* situation;
        bool tls;
        std::size_t bytes; // of the answer that come before the stall
    } cases[] = {
        {"before the first row", false, 0},
        {"in the middle of the rows", false, 64 * 1024},
        {"TLS, before the first row", true, 0},
        {"TLS, in the middle of the rows", true, 64 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        StallingProxy proxy(settings(Store::Central, c.tls));
        m_settings = proxy.settings();
        m_settings.readTimeout = 1;
        Query first(m_central, {"select 1"});
        testsupport::runQuery(first);
        EXPECT_EQ(encrypted(m_central), c.tls);
        proxy.holdNextAnswer(c.bytes);
        Query stalled(m_central, manyRows);
        try {
            testsupport::runQuery(stalled);
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), "Lost connection to MySQL server during query\n" +
                                                 systemSocketErrors().timedOut);
            EXPECT_EQ(e.code(), 2013u);
        }
        EXPECT_FALSE(m_central.connected());
        EXPECT_EQ(proxy.clients(), 1);
    }
}

// A cancel that meets the end of a read: the thread ends while the cancel still runs, and
// still ends (MinGW's libstdc++ 12 could lose the wake-up the thread then waits for).
TEST(StoreReaderTest, CancelMeetingTheEndOfAReadLetsTheThreadEnd)
{
    struct Reads {
        Connection connection{"Central"};
        StoreReader reader{connection};
    };
    // Left to the process, never destroyed, should a thread not end: the test then fails
    // instead of hanging.
    auto* reads = new Reads;
    auto allEnded = std::make_shared<std::promise<void>>();
    std::future<void> ended = allEnded->get_future();
    std::thread([reads, allEnded] {
        for (int i = 0; i < 2000; ++i) {
            std::atomic<bool> reading{false};
            reads->reader.start([&] { reading = true; },
                                [reads](std::exception_ptr) {
                                    while (!reads->reader.cancelRequested())
                                        std::this_thread::yield();
                                });
            while (!reading)
                std::this_thread::yield();
            reads->reader.cancel();
            reads->reader.wait();
        }
        delete reads;
        allEnded->set_value();
    }).detach();
    ASSERT_EQ(ended.wait_for(240s), std::future_status::ready);
}
