/*
 * Tests how connection settings are read from an INI file through loadConnectionSettings,
 * checkSettingsFile and settingsFilePath, and how a Connection reports a settings failure. The
 * fixture gives each test its own temporary folder and writes the settings file there byte for
 * byte, so CRLF line ends and quoting reach the reader exactly as written. ScopedEnvironment sets
 * or unsets variables and restores them at the end of the scope, which lets the file search order
 * be checked against a user folder placed under the temporary folder. Error tests catch
 * SettingsError and search its message for the file path, the key and the bad value.
 */
#include <store/Connection.h>
#include <store/DatabaseError.h>
#include <store/Query.h>
#include <store/StoreSettings.h>

#include "UserSettingsFolder.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace store;
namespace fs = std::filesystem;

namespace {

class StoreSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name keeps folders of different tests apart, so no test reads another's file;
        // TearDown deletes the folder with all it holds.
        m_dir =
            fs::temp_directory_path() /
            ("ve-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Every call writes the same file name and replaces its contents, so a loop over cases always
    // reads the latest text; error messages must contain the returned path.
    std::string write(const std::string& text)
    {
        const std::string path = (m_dir / "verificar-estoque.ini").string();
        std::ofstream(path, std::ios::binary) << text; // line ends as written, on Windows too
        return path;
    }

    // Created in SetUp and removed whole in TearDown.
    fs::path m_dir;
};

// Environment variables set for a scope, given back as they were at its end.
class ScopedEnvironment {
public:
    // Each pair goes through set in the given order, so the value before the scope is saved for
    // every name.
    explicit ScopedEnvironment(
        const std::vector<std::pair<const char*, std::optional<std::string>>>& values)
    {
        for (const auto& [name, value] : values)
            set(name, value);
    }
    // Restores in reverse, so a name set twice ends with its first saved value:
    // VERIFICAR_ESTOQUE_CONFIG set to none and then to "/srv/ve.ini" saves the outer value first
    // and the none second, and the outer value is applied last.
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            apply(it->first, it->second);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Saves none for an unset variable and a string for a set one, even an empty one, so unset and
    // empty are restored differently; callable after construction.
    void set(const char* name, const std::optional<std::string>& value)
    {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                       ? std::optional<std::string>(qgetenv(name).toStdString())
                                       : std::nullopt);
        apply(name, value);
    }

private:
    // A value sets the variable, none unsets it.
    static void apply(const char* name, const std::optional<std::string>& value)
    {
        value ? qputenv(name, QByteArray::fromStdString(*value)) : qunsetenv(name);
    }

    // One entry per call to set, repeats kept; names are held as pointers and must outlive this
    // object, as string literals do.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

} // namespace

// Central gives every key; Voradive gives only Server, and the rest must come back as defaults:
// port 3306, database beleza, user root, empty password, timeouts 15 and 120. The quoted password
// keeps its comma and semicolon and loses its quotes.
TEST_F(StoreSettingsTest, ReadsEveryKeyAndFillsDefaults)
{
    const std::string path = write("[Central]\nServer=10.0.0.5\nPort=3307\nDatabase=loja\n"
                                   "Username=leitor\nPassword=\"s3,cr;et\"\nConnectTimeout=4\n"
                                   "ReadTimeout=30\n"
                                   "[Voradive]\nServer=filial.example\n");
    const auto central = loadConnectionSettings(path, "Central");
    EXPECT_EQ(central.server, "10.0.0.5");
    EXPECT_EQ(central.port, 3307u);
    EXPECT_EQ(central.database, "loja");
    EXPECT_EQ(central.username, "leitor");
    EXPECT_EQ(central.password, "s3,cr;et");
    EXPECT_EQ(central.connectTimeout, 4);
    EXPECT_EQ(central.readTimeout, 30);

    const auto branch = loadConnectionSettings(path, "Voradive");
    EXPECT_EQ(branch.server, "filial.example");
    EXPECT_EQ(branch.port, 3306u);
    EXPECT_EQ(branch.database, "beleza");
    EXPECT_EQ(branch.username, "root");
    EXPECT_EQ(branch.password, "");
    EXPECT_EQ(branch.connectTimeout, 15);
    EXPECT_EQ(branch.readTimeout, 120);
}

// Each bad file gives a message naming the file and the key, and the value where there is one.
TEST_F(StoreSettingsTest, BadFilesNameFileKeyAndValue)
{
    // Each bad text and the strings its message must hold.
    const struct {
        const char* text;
        std::vector<std::string> mentions;
    } cases[] = {
        {"[Voradive]\nServer=x\n", {"Server", "[Central]", "Server=192.168.0.10"}},
        {"[Central]\nServer=\n", {"Server", "[Central]"}},
        {"[Central]\nPort=3306\n", {"Server", "[Central]"}},
        {"[Central]\nServer=x\nPort=0\n", {"Port", "\"0\"", "1 a 65535"}},
        {"[Central]\nServer=x\nPort=65536\n", {"Port", "\"65536\""}},
        {"[Central]\nServer=x\nPort=33o6\n", {"Port", "\"33o6\""}},
        {"[Central]\nServer=x\nPort=-1\n", {"Port", "\"-1\""}},
        {"[Central]\nServer=x\nConnectTimeout=0\n", {"ConnectTimeout", "\"0\"", "1 a 2147483"}},
        {"[Central]\nServer=x\nConnectTimeout=2147484\n", {"ConnectTimeout", "\"2147484\""}},
        {"[Central]\nServer=x\nConnectTimeout=1.5\n", {"ConnectTimeout", "\"1.5\""}},
        {"[Central]\nServer=x\nConnectTimeout=99999999999\n",
         {"ConnectTimeout", "\"99999999999\""}},
        {"[Central]\nServer=x\nReadTimeout=0\n", {"ReadTimeout", "\"0\"", "1 a 2147483"}},
        {"[Central]\nServer=x\nReadTimeout=2147484\n", {"ReadTimeout", "\"2147484\""}},
        {"[Central]\nServer=x\nReadTimeout=2m\n", {"ReadTimeout", "\"2m\""}},
        {"[Central]\nServer=x\nPassword=a,b\n", {"Password", "aspas"}},
    };
    // Port=0, for example, must give a message holding the path, "Port", "\"0\"" and the range "1
    // a 65535"; the last case's password "a,b" must never show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = write(c.text);
        try {
            loadConnectionSettings(path, "Central");
            // The load accepted a bad file; the case fails and the loop goes on. An exception of
            // another type leaves the loop and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const SettingsError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            for (const auto& m : c.mentions)
                EXPECT_NE(message.find(m), std::string::npos) << m << " not in: " << message;
            EXPECT_EQ(message.find("a,b"), std::string::npos) << "password shown: " << message;
        }
    }
}

// The message must give the path, the section header and the key Server, enough to write the file
// by hand.
TEST_F(StoreSettingsTest, MissingFileSaysWhatToPutThere)
{
    const std::string path = (m_dir / "nenhum.ini").string();
    try {
        loadConnectionSettings(path, "Voradive");
        ADD_FAILURE() << "no error";
    } catch (const SettingsError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("[Voradive]"), std::string::npos) << message;
        EXPECT_NE(message.find("Server"), std::string::npos) << message;
    }
}

// Search order: with the user folder's environment and the variable unset, the user file is
// chosen; the variable then wins over it, and an explicit path wins over both.
TEST_F(StoreSettingsTest, FileIsFoundByOptionThenEnvironmentThenUserConfig)
{
    const UserSettingsFolder user = userSettingsFolderUnder(m_dir);
    ScopedEnvironment environment(user.environment);
    // Unset here even when the variable was set outside the test.
    environment.set("VERIFICAR_ESTOQUE_CONFIG", std::nullopt);
    EXPECT_EQ(settingsFilePath(), user.settingsFile);
    environment.set("VERIFICAR_ESTOQUE_CONFIG", "/srv/ve.ini");
    EXPECT_EQ(settingsFilePath(), "/srv/ve.ini");
    EXPECT_EQ(settingsFilePath("/etc/ve.ini"), "/etc/ve.ini");
}

// A settings error surfaces when the query first needs its connection, and leaves both closed.
TEST_F(StoreSettingsTest, SettingsErrorSurfacesAtFirstOpen)
{
    const std::string path = (m_dir / "nenhum.ini").string();
    // Neither building the Query nor setting the source reads the file; run needs the connection,
    // calls the source, and its SettingsError leaves run. path is captured by reference and lives
    // until then.
    Connection connection("Central");
    connection.setSettingsSource([&] { return loadConnectionSettings(path, "Central"); });
    Query query(connection, {"select codprod from cadprod"});
    EXPECT_THROW(query.run([](const Query::Row&) {}), SettingsError);
    EXPECT_FALSE(connection.connected());
}

// The README's quoting rules, each on one line of a file.
TEST_F(StoreSettingsTest, ValuesFollowTheQuotingRules)
{
    // Each line as written and the password it must give: unquoted values are trimmed, cut at ";"
    // and keep backslashes; quoted values keep spaces, ";" and ",", and a backslash escapes a
    // quote or a backslash.
    const struct {
        const char* line;
        const char* value;
    } cases[] = {
        {"Password=s3cret", "s3cret"},
        {"Password =  s3cret  ", "s3cret"},
        {"Password=s3cret ; a comment", "s3cret"},
        {"Password=a\\b", "a\\b"},
        {"Password=\"a;b\"", "a;b"},
        {"Password=\"a,b\"", "a,b"},
        {"Password=\" a b \" ; comment", " a b "},
        {"Password=\"say \\\"hi\\\"\"", "say \"hi\""},
        {"Password=\"c:\\\\x\"", "c:\\x"},
        {"Password=\"ação\"", "ação"},
        {"Password=\"\"", ""},
        {"Password=", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // CRLF line ends check that no carriage return stays in a value.
        const std::string path = write(std::string("[Central]\r\nServer=x\r\n") + c.line + "\r\n");
        EXPECT_EQ(loadConnectionSettings(path, "Central").password, c.value);
    }
}

// A relative SslCa and a "./" SslCert resolve against the settings file's folder; the absolute
// SslKey is kept. Without these keys, SslMode is Preferred and ReadTimeout 120.
TEST_F(StoreSettingsTest, TlsKeysAndFilesBesideTheSettingsFile)
{
    std::ofstream(m_dir / "ca.pem") << "x";
    std::ofstream(m_dir / "client.pem") << "x";
    std::ofstream(m_dir / "client.key") << "x";
    const std::string path = write("[Central]\nServer=x\nSslMode=VERIFY_CA\nSslCa=ca.pem\n"
                                   "SslCert=./client.pem\nSslKey=" +
                                   (m_dir / "client.key").string() + "\nReadTimeout=30\n");
    const auto s = loadConnectionSettings(path, "Central");
    EXPECT_EQ(s.sslMode, SslMode::VerifyCa);
    EXPECT_EQ(s.sslCa, (m_dir / "ca.pem").string());
    EXPECT_EQ(s.sslCert, (m_dir / "client.pem").string());
    EXPECT_EQ(s.sslKey, (m_dir / "client.key").string());
    EXPECT_EQ(s.readTimeout, 30);
    const auto defaults = loadConnectionSettings(write("[Central]\nServer=x\n"), "Central");
    EXPECT_EQ(defaults.sslMode, SslMode::Preferred);
    EXPECT_EQ(defaults.readTimeout, 120);
}

// A bad [Voradive] only costs the branch; a file the reader cannot follow is bad as a whole.
TEST_F(StoreSettingsTest, WholeFileCheckLeavesTheBranchSectionToTheBranch)
{
    // checkSettingsFile accepts a misspelled key in [Voradive], which only loading that section
    // rejects; an unclosed quote or a repeated key fails the whole file, in any section.
    EXPECT_NO_THROW(checkSettingsFile(write("[Central]\nServer=x\n[Voradive]\nServr=y\n")));
    EXPECT_THROW(
        loadConnectionSettings(write("[Central]\nServer=x\n[Voradive]\nServr=y\n"), "Voradive"),
        SettingsError);
    EXPECT_THROW(checkSettingsFile(write("[Central]\nServer=x\n[Voradive]\nServer=\"y\n")),
                 SettingsError);
    EXPECT_THROW(checkSettingsFile(write("[Central]\nServer=x\nPort=1\nPort=2\n")), SettingsError);
}
