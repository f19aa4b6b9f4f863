#include "UserSettingsFolder.h"

// The roaming application data, written as Windows writes a path.
UserSettingsFolder userSettingsFolderUnder(const std::filesystem::path& home)
{
    return {{{"APPDATA", home.string()}},
            home.string() + "\\verificar-estoque\\verificar-estoque.ini"};
}
