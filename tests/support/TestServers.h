#pragma once

#include <store/StoreSettings.h>

#include <cstdint>
#include <string>
#include <vector>

// Access to the two test servers that tests/servers/testservers.sh starts. Its folder
// comes from $VE_TEST_SERVERS_DIR (set by ctest); it holds servers.ini, a settings file
// of the program's own format pointing at both servers.
namespace store {
class Query;
}

namespace testsupport {

// Runs the query to its end; returns how many rows came.
int runQuery(store::Query& query);

enum class Store { Central, Branch };

std::string serversDir();   // absolute, as this system writes it
std::string settingsPath(); // serversDir()/servers.ini
store::ConnectionSettings settings(Store store);

// Runs one or more statements as root on the store's `beleza` database. The admin session is
// the test's own, opened once per store and kept, so it adds nothing to the Connections
// counter after its first use. Errors throw std::runtime_error with the server's message.
void execSql(Store store, const std::string& sql);
// Runs one statement as root like execSql and returns its rows, every value as text (null
// as empty text).
std::vector<std::vector<std::string>> queryRows(Store store, const std::string& sql);
// Runs a fixture file from tests/fixtures (e.g. "refresh.sql").
void loadFixture(Store store, const std::string& fileName);
// A global status counter, such as "Connections" or "Questions". Reading it is itself one
// statement of the admin session (Questions goes up by one per call).
std::uint64_t statusCounter(Store store, const std::string& name);
// Kills every other session of the admin's user (root) on that server, and waits until
// they are gone.
void killOtherSessions(Store store);

// Writes a settings file at `path` like servers.ini but with the given sections' keys
// replaced; `centralExtra`/`branchExtra` are "Key=Value" lines (e.g. "Port=1"), separated
// by '\n'; a line "Key" without '=' removes that key.
void writeSettings(const std::string& path, const std::string& centralExtra = {},
                   const std::string& branchExtra = {});

} // namespace testsupport
