#pragma once

#include <QFont>

namespace app {

// The window's font: Tahoma, 11 pixels (8 points at 96 dpi). Windows has it; on Linux,
// Debian's fonts-wine ships a Tahoma outside fontconfig's path, added to the application
// when present (FontFiles), and without it the system's sans serif stands in.
QFont windowFont();

} // namespace app
