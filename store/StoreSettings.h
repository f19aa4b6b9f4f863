#pragma once

#include <string>

namespace store {

// How a connection uses TLS, named as the MySQL tools name the modes.
enum class SslMode {
    Disabled,       // never
    Preferred,      // when the server offers it, else in clear
    Required,       // always, without checking the server's certificate
    VerifyCa,       // always, the certificate signed by SslCa (any host name)
    VerifyIdentity, // always, signed by SslCa and issued to the Server name
};

// "disabled", "preferred", ...: the settings file's spelling.
const char* sslModeName(SslMode mode);

// Where one store is and how to log in. Read from the settings file, never built in.
struct ConnectionSettings {
    std::string server;
    unsigned port = 3306;
    std::string database = "beleza";
    std::string username = "root";
    std::string password;    // never printed, logged or shown
    int connectTimeout = 15; // seconds
    // Seconds a store may send nothing while it is waited for.
    int readTimeout = 120;
    SslMode sslMode = SslMode::Preferred;
    // Absolute paths with the system's separators (relative ones are taken from the
    // settings file's folder); empty when not given.
    std::string sslCa;
    std::string sslCert;
    std::string sslKey;

    bool operator==(const ConnectionSettings&) const = default;
};

// The settings file: the --config path when given, else $VERIFICAR_ESTOQUE_CONFIG,
// else ~/.config/verificar-estoque/verificar-estoque.ini (on Windows
// %APPDATA%\verificar-estoque\verificar-estoque.ini, with its backslashes).
std::string settingsFilePath(const std::string& configOption = {});

// Reads section `section` ("Central" or "Voradive") of the settings file at `path`.
// A missing, unreadable or damaged file, or a bad key or value in that section:
// SettingsError naming file, line or key, and the value unless it could be a password.
ConnectionSettings loadConnectionSettings(const std::string& path, const std::string& section);

// Checks the settings file as a whole before any store is tried: it must exist, be
// readable UTF-8 of sound structure, and [Central] must be complete and valid. A bad
// [Voradive] section is not an error here: it only costs the branch. Throws SettingsError.
void checkSettingsFile(const std::string& path);

} // namespace store
