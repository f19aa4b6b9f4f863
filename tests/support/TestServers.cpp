/*
 * Gives tests root access to the two test servers described in servers.ini and writes variant
 * settings files from it. Each store has one AdminSession, created on first use by admin() and
 * kept until the program ends. execSql, queryRows, statusCounter and killOtherSessions all run
 * through it, and it reconnects once if the server has dropped the session. Connection settings
 * come from $VE_TEST_SERVERS_DIR/servers.ini through the store's own loader. writeSettings parses
 * that file into sections, replaces keys, and writes the result to another path.
 */
#include "TestServers.h"

#include <store/Query.h>

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

// Any store but Central maps to the section name Voradive, which servers.ini and writeSettings
// also use for the branch.
const char* sectionOf(Store store)
{
    return store == Store::Central ? "Central" : "Voradive";
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps "\r\n" as it is, and parseIni removes the '\r' itself.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One root session per store, kept for the whole test program.
class AdminSession {
public:
    // No connection is made here; run opens one on first use.
    explicit AdminSession(Store store) : m_store(store) {}
    ~AdminSession() { close(); }
    AdminSession(const AdminSession&) = delete;
    AdminSession& operator=(const AdminSession&) = delete;

    // Runs `sql` (one or more statements) and returns the rows of every result set.
    std::vector<std::vector<std::string>> run(const std::string& sql)
    {
        if (!m_mysql)
            open();
        // The explicit length sends the whole text, several statements included, since the session
        // is opened with CLIENT_MULTI_STATEMENTS.
        if (mysql_real_query(m_mysql, sql.data(), sql.size()) != 0) {
            const unsigned code = mysql_errno(m_mysql);
            // The server may have dropped this idle session: start a new one, once.
            if (code != CR_SERVER_GONE_ERROR && code != CR_SERVER_LOST)
                fail("statement failed");
            // Only a failure of the first statement with a lost-connection code is retried; any
            // other error, or a second failure, throws through fail.
            close();
            open();
            if (mysql_real_query(m_mysql, sql.data(), sql.size()) != 0)
                fail("statement failed");
        }
        std::vector<std::vector<std::string>> rows;
        for (;;) {
            // Each statement in the batch yields its own result; one without rows gives null with
            // a field count of 0 and is skipped.
            if (MYSQL_RES* result = mysql_store_result(m_mysql)) {
                const unsigned columns = mysql_num_fields(result);
                while (MYSQL_ROW row = mysql_fetch_row(result)) {
                    const unsigned long* lengths = mysql_fetch_lengths(result);
                    std::vector<std::string> values;
                    for (unsigned i = 0; i < columns; ++i)
                        values.emplace_back(row[i] ? std::string(row[i], lengths[i]) : "");
                    rows.push_back(std::move(values));
                }
                mysql_free_result(result);
            } else if (mysql_field_count(m_mysql) != 0) {
                fail("reading a result failed");
            }
            // mysql_next_result returns 0 while another result follows, -1 when none remain, and
            // more than 0 when a later statement failed; every result must be drained before the
            // session can run another query.
            const int more = mysql_next_result(m_mysql);
            if (more > 0)
                fail("statement failed");
            if (more < 0)
                break;
        }
        return rows;
    }

private:
    void open()
    {
        // Settings are reread from servers.ini on every open, reconnects included.
        const store::ConnectionSettings s = settings(m_store);
        m_mysql = mysql_init(nullptr);
        if (!m_mysql)
            throw std::runtime_error("mysql_init failed");
        // The 10-second connect timeout bounds the wait on a server that does not answer, and the
        // TCP protocol keeps a "localhost" host from going through a local socket.
        const unsigned timeout = 10;
        const unsigned protocol = MYSQL_PROTOCOL_TCP;
        mysql_optionsv(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
        mysql_optionsv(m_mysql, MYSQL_OPT_PROTOCOL, &protocol);
        mysql_optionsv(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (!mysql_real_connect(m_mysql, s.server.c_str(), s.username.c_str(), s.password.c_str(),
                                "beleza", s.port, nullptr, CLIENT_MULTI_STATEMENTS))
            fail("cannot connect to the test server");
    }

    void close()
    {
        if (m_mysql)
            mysql_close(m_mysql);
        m_mysql = nullptr;
    }

    [[noreturn]] void fail(const std::string& what)
    {
        // The error number and text are read before close frees the handle.
        const std::string message = std::string(sectionOf(m_store)) + " test server: " + what +
                                    ": " + std::to_string(mysql_errno(m_mysql)) + " " +
                                    mysql_error(m_mysql);
        close();
        throw std::runtime_error(message);
    }

    Store m_store;
    MYSQL* m_mysql = nullptr;
};

AdminSession& admin(Store store)
{
    // Function-local statics: each session is built on first use, and its destructor closes the
    // connection at program exit.
    static AdminSession central(Store::Central);
    static AdminSession branch(Store::Branch);
    return store == Store::Central ? central : branch;
}

using Ini = std::vector<std::pair<std::string, std::vector<std::string>>>; // section, lines

// Lines before the first section and empty lines are dropped; "[Central]" yields the section name
// Central.
Ini parseIni(const std::string& text)
{
    Ini ini;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.front() == '[')
            ini.emplace_back(line.substr(1, line.find(']') - 1), std::vector<std::string>{});
        else if (!ini.empty())
            ini.back().second.push_back(line);
    }
    return ini;
}

// For the change "Port=1", every line whose key is exactly Port is removed and "Port=1" is added
// at the end; a bare "Port" only removes. Keys compare case-sensitively.
void applyExtra(std::vector<std::string>& lines, const std::string& extra)
{
    std::istringstream in(extra);
    std::string change;
    while (std::getline(in, change)) {
        if (change.empty())
            continue;
        const auto eq = change.find('=');
        const std::string key = change.substr(0, eq);
        std::erase_if(lines, [&](const std::string& l) { return l.substr(0, l.find('=')) == key; });
        if (eq != std::string::npos)
            lines.push_back(change);
    }
}

} // namespace

std::string serversDir()
{
    const char* dir = std::getenv("VE_TEST_SERVERS_DIR");
    // An empty value counts as unset.
    if (!dir || !*dir)
        throw std::runtime_error("VE_TEST_SERVERS_DIR is not set: run this test through ctest, "
                                 "which starts the test servers");
    // Under Wine the Linux path has no drive: a path in a settings file must name Wine's.
    return std::filesystem::absolute(dir).string();
}

std::string settingsPath()
{
    return serversDir() + "/servers.ini";
}

store::ConnectionSettings settings(Store store)
{
    return store::loadConnectionSettings(settingsPath(), sectionOf(store));
}

void execSql(Store store, const std::string& sql)
{
    admin(store).run(sql);
}

std::vector<std::vector<std::string>> queryRows(Store store, const std::string& sql)
{
    return admin(store).run(sql);
}

void loadFixture(Store store, const std::string& fileName)
{
    // The whole fixture file goes to the server as one multi-statement batch.
    execSql(store, readFile(std::string(VE_FIXTURES_DIR) + "/" + fileName));
}

std::uint64_t statusCounter(Store store, const std::string& name)
{
    // Only letters, digits and '_' pass, so the name cannot break out of the quoted LIKE pattern;
    // '_' still acts as a one-character LIKE wildcard there.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            throw std::invalid_argument("bad status counter name: " + name);
    const auto rows = admin(store).run("SHOW GLOBAL STATUS LIKE '" + name + "'");
    // SHOW GLOBAL STATUS gives name-value rows; anything but one row of two columns counts as no
    // such counter, including a pattern that matches several.
    if (rows.size() != 1 || rows[0].size() != 2)
        throw std::runtime_error("no status counter " + name);
    return std::stoull(rows[0][1]);
}

void killOtherSessions(Store store)
{
    // Matches on user name only, not host, so every session logged in as root is listed, except
    // the admin's own.
    const std::string others = "SELECT ID FROM information_schema.PROCESSLIST WHERE USER = "
                               "SUBSTRING_INDEX(CURRENT_USER(), '@', 1) AND ID <> CONNECTION_ID()";
    for (const auto& row : admin(store).run(others)) {
        try {
            admin(store).run("KILL CONNECTION " + row[0]);
        } catch (const std::runtime_error&) {
            // It ended by itself meanwhile.
        }
    }
    // Waits at most 100 checks of 20 ms, about 2 s, then returns even if some sessions remain;
    // each check is itself a statement of the admin session.
    for (int i = 0; i < 100 && !admin(store).run(others).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void writeSettings(const std::string& path, const std::string& centralExtra,
                   const std::string& branchExtra)
{
    // Each call starts from the current servers.ini, never from an earlier written file.
    Ini ini = parseIni(readFile(settingsPath()));
    for (auto& [section, lines] : ini) {
        if (section == "Central")
            applyExtra(lines, centralExtra);
        else if (section == "Voradive")
            applyExtra(lines, branchExtra);
    }
    // Sections come out in their original order, each followed by an empty line; the source's
    // empty lines are not kept.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& [section, lines] : ini) {
        out << '[' << section << "]\n";
        for (const auto& line : lines)
            out << line << '\n';
        out << '\n';
    }
    // If the file could not be opened, the stream is already in a failed state, so flush reports
    // that case too.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

int runQuery(store::Query& query)
{
    int rows = 0;
    // Each row only increments the count and is not read.
    query.run([&](const store::Query::Row&) { ++rows; });
    return rows;
}

} // namespace testsupport
