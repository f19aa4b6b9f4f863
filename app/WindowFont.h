#pragma once

#include <QFont>

namespace app {

// The window's font: Tahoma, 11 pixels (8 points at 96 dpi). Debian's fonts-wine ships a
// Tahoma outside fontconfig's path; it is added to the application when present, and
// without it the system's sans serif stands in.
QFont windowFont();

} // namespace app
