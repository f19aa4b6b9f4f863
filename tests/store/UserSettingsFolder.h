#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The environment that puts a user's settings folder under `home`, as the system names
// that folder, and the settings file the program must then look for there.
struct UserSettingsFolder {
    // Each variable's value; none: unset.
    std::vector<std::pair<const char*, std::optional<std::string>>> environment;
    std::string settingsFile;
};
UserSettingsFolder userSettingsFolderUnder(const std::filesystem::path& home);
