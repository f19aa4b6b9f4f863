#pragma once

#include <string>

namespace stock {

// Separators of the user's regional settings, shared by every number conversion and
// display format. UTF-8 text: a locale may group with a non-breaking space.
struct FormatSettings {
    std::string decimalSeparator = ",";
    std::string thousandSeparator = ".";
};

// The global settings. Filled once at program start; tests set them explicitly.
FormatSettings& formatSettings();

// Reads the separators of QLocale::system() (LANG, LC_ALL, LC_NUMERIC) into formatSettings().
void loadFormatSettingsFromSystem();

} // namespace stock
