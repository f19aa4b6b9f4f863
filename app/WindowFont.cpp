#include "WindowFont.h"

#include <QFile>
#include <QFontDatabase>

namespace app {

namespace {

constexpr int kPixelSize = 11;

void addWineTahoma()
{
    static const bool added = [] {
        for (const char* file :
             {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
            if (QFile::exists(QString::fromLatin1(file)))
                QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        }
        return true;
    }();
    (void)added;
}

} // namespace

QFont windowFont()
{
    addWineTahoma();
    QFont font = QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
                     ? QFont(QStringLiteral("Tahoma"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(kPixelSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

} // namespace app
