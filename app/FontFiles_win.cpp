#include "FontFiles.h"

namespace app {

void addWindowFontFiles() {}

} // namespace app
