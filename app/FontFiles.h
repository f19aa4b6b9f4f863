#pragma once

namespace app {

// Makes the window's font (Tahoma) known to Qt where the system lacks it: on Linux, the
// files of Debian's fonts-wine; Windows has it.
void addWindowFontFiles();

} // namespace app
