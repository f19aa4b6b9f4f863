/*
 * Registers the Tahoma font files with Qt when they are present on disk.
 */
#include "FontFiles.h"

#include <QFile>
#include <QFontDatabase>

namespace app {

void addWindowFontFiles()
{
    // A function-local static runs the lambda once, so repeated calls never add the same files
    // twice.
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

} // namespace app
