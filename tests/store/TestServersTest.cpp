/*
 * Checks the helpers the server tests rely on: each store's settings, execSql running several
 * statements and throwing runtime_error on a failing one, statusCounter reading counters without a
 * counted connection of its own, and writeSettings editing keys.
 */
#include <tests/support/TestServers.h>

#include <gtest/gtest.h>

#include <QSettings>

#include <filesystem>

using namespace testsupport;

// The helpers every server test stands on.
TEST(TestServers, BothStoresAnswerAsRootWithTheirOwnCadprod)
{
    for (Store store : {Store::Central, Store::Branch}) {
        const auto s = settings(store);
        EXPECT_EQ(s.server, store == Store::Central ? "127.0.0.1" : "127.0.0.2");
        EXPECT_EQ(s.database, "beleza");
        EXPECT_FALSE(s.password.empty());
        execSql(store, "DELETE FROM cadprod; INSERT INTO cadprod (codprod) VALUES (1), (2);"
                       "SELECT COUNT(*) FROM cadprod");
        execSql(store, "DELETE FROM cadprod");
    }
    EXPECT_THROW(execSql(Store::Central, "SELECT * FROM no_such_table"), std::runtime_error);
}

TEST(TestServers, StatusCountersAddNoConnectionOfTheirOwn)
{
    // Reading Questions between two reads must leave Connections unchanged.
    const auto before = statusCounter(Store::Central, "Connections");
    statusCounter(Store::Central, "Questions");
    EXPECT_EQ(statusCounter(Store::Central, "Connections"), before);
}

TEST(TestServers, WriteSettingsReplacesAddsAndRemovesKeys)
{
    const std::string path = serversDir() + "/write-settings-test.ini";
    // "key=value" sets a key and a bare key removes it; first argument for [Central], second for
    // [Voradive]; unnamed keys, such as Database, keep their values.
    writeSettings(path, "Port=1\nServer", "ConnectTimeout=2\nExtra=x");
    QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Central/Port").toString(), "1");
    EXPECT_FALSE(ini.contains("Central/Server"));
    EXPECT_EQ(ini.value("Central/Database").toString(), "beleza");
    EXPECT_EQ(ini.value("Voradive/ConnectTimeout").toString(), "2");
    EXPECT_EQ(ini.value("Voradive/Extra").toString(), "x");
    EXPECT_EQ(ini.value("Voradive/Server").toString(), "127.0.0.2");
    std::filesystem::remove(path);
}
