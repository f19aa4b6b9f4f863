/*
 * Registers the font files first so hasFamily can see Tahoma, else takes the system's general
 * font, then forces 11 pixels, normal weight, upright.
 */
#include "WindowFont.h"

#include "FontFiles.h"

#include <QFontDatabase>

namespace app {

namespace {

constexpr int kPixelSize = 11;

} // namespace

QFont windowFont()
{
    addWindowFontFiles();
    QFont font = QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
                     ? QFont(QStringLiteral("Tahoma"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(kPixelSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

} // namespace app
