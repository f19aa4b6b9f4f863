#pragma once

#include <stock/StoreSettings.h>

#include <cstdint>
#include <string>

// Access to the two test servers that tests/servers/testservers.sh starts. Its folder
// comes from $VE_TEST_SERVERS_DIR (set by ctest); it holds servers.ini, a settings file
// of the program's own format pointing at both servers.
namespace testsupport {

enum class Store { Central, Branch };

std::string serversDir();
std::string settingsPath(); // serversDir()/servers.ini
stock::ConnectionSettings settings(Store store);

// Runs one or more statements as root on the store's `beleza` database (own session).
void execSql(Store store, const std::string& sql);
// Runs a fixture file from tests/fixtures (e.g. "refresh.sql").
void loadFixture(Store store, const std::string& fileName);
// A global status counter, such as "Connections" or "Questions".
std::uint64_t statusCounter(Store store, const std::string& name);
// Returns the connection ids of every other session of `user` (to kill them in tests).
void killOtherSessions(Store store);

// Writes a settings file at `path` like servers.ini but with the given sections' keys
// replaced; `centralExtra`/`branchExtra` are "Key=Value" lines (e.g. "Port=1").
void writeSettings(const std::string& path, const std::string& centralExtra = {},
                   const std::string& branchExtra = {});

} // namespace testsupport
