#pragma once

#include "DatabaseError.h"
#include "StoreSettings.h"

#include <string>

struct st_mysql;

// TLS for a store connection, as SslMode asks. What Connector/C 3.3 does by itself, and
// what it leaves to us:
// - no TLS option: clear text, even when the server offers TLS;
// - any TLS option: TLS when the server offers it, clear text when not, even with
//   MYSQL_OPT_SSL_ENFORCE or a CA: only MYSQL_OPT_SSL_VERIFY_SERVER_CERT makes it refuse a
//   server without TLS, so required and verify-ca check the session's cipher right after
//   the login, before any statement;
// - a CA given: the server's chain is checked against it, but not its host name;
// - MYSQL_OPT_SSL_VERIFY_SERVER_CERT: the host name too, against the host the library
//   was given, so verify-identity hands it the Server name, not the resolved address.
namespace store::tls {

// Sets the TLS options on a handle made by mysql_init, before connecting.
void setOptions(st_mysql* mysql, const ConnectionSettings& settings);

// The host to give mysql_real_connect: the Server name where its certificate must
// match that name, the resolved address otherwise.
const std::string& loginHost(const ConnectionSettings& settings, const std::string& address);

// After a successful login: throws when the mode asks for TLS and the session has none.
void checkSession(st_mysql* mysql, const std::string& store, const ConnectionSettings& settings);

// Is the failed connect's error a TLS failure? Then tlsFailure gives its message.
bool isTlsFailure(st_mysql* mysql);
DatabaseError tlsFailure(st_mysql* mysql, const std::string& store,
                         const ConnectionSettings& settings);

// The message with every occurrence of the password masked: the server repeats what it
// was given (a user name, a database) and these may hold one by mistake.
std::string withoutPassword(std::string message, const std::string& password);

} // namespace store::tls
