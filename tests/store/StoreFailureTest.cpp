#include <store/DatabaseError.h>
#include <store/StockData.h>
#include <tests/support/TcpSocket.h>
#include <tests/support/TestServers.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace store;
using namespace testsupport;

namespace {

// A TCP socket bound to a port of its own on 127.0.0.1: refuses connections until it
// listens; once listening, the kernel completes the handshake and nobody ever answers.
class LocalSocket {
public:
    LocalSocket() : m_socket(TcpSocket::onLoopback()), m_port(m_socket.port()) {}

    void listen() { m_socket.listen(8); }
    // A full accept queue: the kernel drops every further attempt, as a host that is down.
    void listenFull()
    {
        m_socket.listen(0);
        for (TcpSocket& filler : m_fillers)
            filler = TcpSocket::connecting(m_port);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    unsigned port() const { return m_port; }

private:
    TcpSocket m_socket;
    unsigned m_port;
    TcpSocket m_fillers[2];
};

// Names the tests resolve themselves; any other name is unknown. Nothing reaches the DNS.
int testResolver(const std::string& name, std::string& address)
{
    if (name == "loja-central" || name == "127.0.0.1") {
        address = "127.0.0.1";
        return 0;
    }
    return systemSocketErrors().unknownName;
}

class StoreFailureTest : public ::testing::Test {
protected:
    void SetUp() override { m_path = serversDir() + "/failure-test.ini"; }
    void TearDown() override { std::remove(m_path.c_str()); }
    std::string m_path;
};

} // namespace

// Each way of not reaching the central store: the exact message and code, the query and
// the connection left closed.
TEST_F(StoreFailureTest, UnreachableStoresAndRefusedLogins)
{
    LocalSocket refusing, silent, full;
    silent.listen();
    full.listenFull();
    const std::string refused = "Port=" + std::to_string(refusing.port());
    const std::string refusedText = ":\n" + systemSocketErrors().refused;
    const std::string timedOut =
        "Cannot connect to server on host '127.0.0.1': Connection timed out";

    const struct {
        const char* situation;
        std::string settings;
        unsigned code;
        std::string message;
    } cases[] = {
        {"closed port", refused, 2002,
         "Cannot connect to server on host '127.0.0.1'" + refusedText},
        {"closed port, named host", refused + "\nServer=loja-central", 2002,
         "Cannot connect to server on host 'loja-central'" + refusedText},
        {"unknown host", "Server=loja-inexistente", 2005,
         "Unknown host 'loja-inexistente'.\nSocket Error Code: " +
             systemSocketErrors().unknownNameCode},
        {"no greeting", "ConnectTimeout=1\nPort=" + std::to_string(silent.port()), 2013, timedOut},
        {"attempt dropped", "ConnectTimeout=1\nPort=" + std::to_string(full.port()), 2002,
         timedOut},
        {"wrong password", "Password=errada", 1045,
         "Access denied for user 'root'@'127.0.0.1' (using password: YES)"},
        {"missing database", "Database=nada", 1049, "Unknown database 'nada'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        writeSettings(m_path, c.settings);
        StockData data(m_path);
        data.Central.setResolver(testResolver);
        const auto start = std::chrono::steady_clock::now();
        try {
            testsupport::runQuery(data.qryProdutos);
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.code(), c.code);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(data.Central.connected());
    }
}

// A store that could not be reached is tried again at the next Open, with the settings as
// they are then; the server name goes through the resolver.
TEST_F(StoreFailureTest, NextOpenTriesAgain)
{
    LocalSocket refusing;
    writeSettings(m_path, "Port=" + std::to_string(refusing.port()));
    StockData data(m_path);
    data.Central.setResolver(testResolver);
    EXPECT_THROW(testsupport::runQuery(data.qryProdutos), DatabaseError);

    writeSettings(m_path, "Server=loja-central");
    loadFixture(Store::Central, "store.sql");
    EXPECT_EQ(testsupport::runQuery(data.qryProdutos), 4);
    EXPECT_TRUE(data.Central.connected());
}
