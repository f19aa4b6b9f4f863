#pragma once

#include <string>

namespace store {

// Where one store is and how to log in. Read from the settings file, never built in.
struct ConnectionSettings {
    std::string server;
    unsigned port = 3306;
    std::string database = "beleza";
    std::string username = "root";
    std::string password; // never printed, logged or shown
    int connectTimeout = 15; // seconds
    // Seconds a store may send nothing while it is waited for.
    int readTimeout = 120;
};

// The settings file: the --config path when given, else $VERIFICAR_ESTOQUE_CONFIG,
// else ~/.config/verificar-estoque/verificar-estoque.ini.
std::string settingsFilePath(const std::string& configOption = {});

// Reads section `section` ("Central" or "Voradive") of the INI file at `path`.
// Missing file, missing Server or a bad value: SettingsError naming file, key and value.
ConnectionSettings loadConnectionSettings(const std::string& path, const std::string& section);

// Checks the settings file as a whole before any store is tried: it must exist and be
// readable, and [Central] must be complete. A bad [Voradive] section is not an error here:
// it only costs the branch. Throws SettingsError.
void checkSettingsFile(const std::string& path);

} // namespace store
