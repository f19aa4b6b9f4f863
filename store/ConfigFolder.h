#pragma once

#include <QString>

namespace store {

// The folder of the settings file and the window's state: ~/.config/verificar-estoque
// (XDG_CONFIG_HOME) on Linux, %APPDATA%\verificar-estoque on Windows.
QString configFolder();

} // namespace store
