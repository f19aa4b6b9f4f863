// TLS, the read-only session and the program's own account, against the test servers:
// the central offers TLS (certificate for 127.0.0.1, also reachable as 127.0.0.2), the
// branch does not.
#include <store/Connection.h>
#include <store/DatabaseError.h>
#include <store/StockData.h>
#include <tests/support/TestServers.h>

#include <gtest/gtest.h>

#include <mysql.h>
#include <mysqld_error.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace store;
using namespace testsupport;

namespace {

// One value of one row, on the connection's own session.
std::string sessionValue(Connection& connection, const std::string& sql)
{
    // The raw handle runs the query in the very session whose TLS and read-only state is checked;
    // a failing query gives text starting "error: " in place of an exception.
    MYSQL* mysql = connection.handle();
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0)
        return "error: " + std::string(mysql_error(mysql));
    MYSQL_RES* result = mysql_store_result(mysql);
    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    // Takes the last column: a SHOW STATUS row is name then value, a plain SELECT has one column.
    const unsigned column = result ? mysql_num_fields(result) - 1 : 0;
    // No row or a NULL value gives an empty string, which the TLS test reads as no cipher.
    std::string value = row && row[column] ? row[column] : "";
    if (result)
        mysql_free_result(result);
    return value;
}

// Wraps text in single quotes with a backslash before each quote and backslash: a'b\c gives
// 'a\'b\\c'.
std::string sqlText(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

enum class Target { Central, CentralAsOtherHost, Branch };

} // namespace

TEST(StoreTrust, TlsModesAgainstServersWithAndWithoutTls)
{
    const std::string tlsDir = serversDir() + "/tls";
    // tlsclient logs in only with a client certificate (REQUIRE X509) and may only read cadprod.
    execSql(Store::Central, "CREATE USER IF NOT EXISTS 'tlsclient'@'127.0.0.1' "
                            "IDENTIFIED BY 'cliente-x509' REQUIRE X509;"
                            "GRANT SELECT ON beleza.cadprod TO 'tlsclient'@'127.0.0.1'");
    struct Case {
        Target target;
        SslMode mode;
        const char* ca = "";
        bool clientAccount = false; // tlsclient, with client.pem/client.key
        // Also the text the error message must contain.
        const char* errorHas = "";  // empty: connects
        bool encrypted = false;
    };
    // The central encrypts in every mode but Disabled; the branch falls back to clear under
    // Preferred and refuses the stricter modes; a wrong CA fails with the CA file named.
    const Case cases[] = {
        {Target::Central, SslMode::Disabled, "", false, "", false},
        {Target::Central, SslMode::Preferred, "", false, "", true},
        {Target::Central, SslMode::Required, "", false, "", true},
        {Target::Central, SslMode::VerifyCa, "ca.pem", false, "", true},
        {Target::Central, SslMode::VerifyIdentity, "ca.pem", false, "", true},
        {Target::Branch, SslMode::Disabled, "", false, "", false},
        {Target::Branch, SslMode::Preferred, "", false, "", false},
        {Target::Branch, SslMode::Required, "", false, "não oferece TLS", false},
        {Target::Branch, SslMode::VerifyCa, "ca.pem", false, "não oferece TLS", false},
        {Target::Branch, SslMode::VerifyIdentity, "ca.pem", false, "não oferece TLS", false},
        {Target::Central, SslMode::VerifyCa, "other-ca.pem", false, "other-ca.pem", false},
        {Target::Central, SslMode::VerifyIdentity, "other-ca.pem", false, "other-ca.pem", false},
        // The certificate is for 127.0.0.1: verify-ca takes it, verify-identity does not.
        {Target::CentralAsOtherHost, SslMode::VerifyCa, "ca.pem", false, "", true},
        {Target::CentralAsOtherHost, SslMode::VerifyIdentity, "ca.pem", false,
         "A conexão segura (TLS) com Central (127.0.0.2) falhou", false},
        {Target::Central, SslMode::Required, "", true, "", true},
        {Target::Central, SslMode::Preferred, "", true, "", true},
    };
    for (const Case& c : cases) {
        // Fresh settings per case, so one case's changes never carry over.
        ConnectionSettings s =
            settings(c.target == Target::Branch ? Store::Branch : Store::Central);
        if (c.target == Target::CentralAsOtherHost)
            s.server = "127.0.0.2";
        s.sslMode = c.mode;
        if (*c.ca)
            s.sslCa = tlsDir + "/" + c.ca;
        if (c.clientAccount) {
            s.username = "tlsclient";
            s.password = "cliente-x509";
            s.sslCert = tlsDir + "/client.pem";
            s.sslKey = tlsDir + "/client.key";
        }
        SCOPED_TRACE(std::string(sslModeName(c.mode)) + " to " + s.server + ":" +
                     std::to_string(s.port) + " CA " + c.ca);
        Connection connection(c.target == Target::Branch ? "Voradive" : "Central");
        // The source returns s by reference capture; s and connection live for the loop body.
        connection.setSettingsSource([&] { return s; });
        // A failing case must name the expected text and the mode and never the password, and
        // leaves the connection closed.
        if (*c.errorHas) {
            try {
                connection.connect();
                ADD_FAILURE() << "connected";
            } catch (const DatabaseError& e) {
                const std::string message = e.what();
                EXPECT_NE(message.find(c.errorHas), std::string::npos) << message;
                EXPECT_NE(message.find(sslModeName(c.mode)), std::string::npos) << message;
                EXPECT_EQ(message.find(s.password), std::string::npos) << message;
            }
            EXPECT_FALSE(connection.connected());
            continue;
        }
        ASSERT_NO_THROW(connection.connect());
        // Ssl_cipher is empty on a session in clear, so its emptiness tells whether TLS was used.
        const std::string cipher =
            sessionValue(connection, "SHOW SESSION STATUS LIKE 'Ssl_cipher'");
        EXPECT_EQ(!cipher.empty(), c.encrypted) << "Ssl_cipher '" << cipher << "'";
    }
    // Without its certificate the X509 account is refused.
    ConnectionSettings s = settings(Store::Central);
    // Same account without client.pem and client.key: the server must refuse the login.
    s.username = "tlsclient";
    s.password = "cliente-x509";
    Connection connection("Central");
    connection.setSettingsSource([&] { return s; });
    EXPECT_THROW(connection.connect(), DatabaseError);
    execSql(Store::Central, "DROP USER 'tlsclient'@'127.0.0.1'");
}

// Even as root, the program's session cannot write.
TEST(StoreTrust, SessionIsReadOnly)
{
    // Running qryProdutos opens Central, which the session queries below then use.
    StockData data(settingsPath());
    testsupport::runQuery(data.qryProdutos);
    EXPECT_EQ(sessionValue(data.Central, "SELECT @@session.tx_read_only"), "1");
    const std::string update = "UPDATE cadprod SET und = und";
    // The update must fail as a read-only transaction, not by privileges, since root may write.
    EXPECT_NE(mysql_real_query(data.Central.handle(), update.data(), update.size()), 0);
    EXPECT_EQ(mysql_errno(data.Central.handle()),
              unsigned(ER_CANT_EXECUTE_IN_READ_ONLY_TRANSACTION));
}

// The account the README has a shop make, with exactly its two statements, logs in with a
// password written by each quoting rule of the README, and reads the products.
TEST(StoreTrust, ReaderAccountWithEveryQuotingRule)
{
    // Each password as written in the file and the value it stands for.
    const struct {
        const char* written;
        const char* password;
    } cases[] = {
        {"\" a;b\\\"c\\\\d,e \"", " a;b\"c\\d,e "},
        {"x\\y ; comentário", "x\\y"},
        {"\"ação é \\\"boa\\\"\"", "ação é \"boa\""},
    };
    const std::string path = serversDir() + "/reader.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        // The account is made anew each case, its password quoted by sqlText, so the server holds
        // the expected value.
        execSql(Store::Central, "DROP USER IF EXISTS 'verificar'@'127.0.0.1';"
                                "CREATE USER 'verificar'@'127.0.0.1' IDENTIFIED BY " +
                                    sqlText(c.password) +
                                    ";"
                                    "GRANT SELECT ON beleza.cadprod TO 'verificar'@'127.0.0.1'");
        // Central gets these two keys; the empty third argument leaves [Voradive] as it is.
        writeSettings(path, std::string("Username=verificar\nPassword=") + c.written, "");
        // Checked before logging in, so a parse error is told apart from a refused login.
        EXPECT_EQ(loadConnectionSettings(path, "Central").password, c.password);
        StockData data(path);
        // The login happens here, when the query first needs the connection.
        EXPECT_NO_THROW(testsupport::runQuery(data.qryProdutos));
    }
    execSql(Store::Central, "DROP USER 'verificar'@'127.0.0.1'");
    std::filesystem::remove(path);
}
