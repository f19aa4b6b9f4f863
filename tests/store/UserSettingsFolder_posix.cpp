/*
 * The environment that places the settings folder under home: XDG_CONFIG_HOME unset, HOME set.
 */
#include "UserSettingsFolder.h"

// ~/.config, or $XDG_CONFIG_HOME when set.
UserSettingsFolder userSettingsFolderUnder(const std::filesystem::path& home)
{
    return {{{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", home.string()}},
            (home / ".config/verificar-estoque/verificar-estoque.ini").string()};
}
