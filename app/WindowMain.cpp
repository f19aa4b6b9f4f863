#include "WindowMain.h"

#include "WindowFont.h"
#include "WindowState.h"
#include "uEstoque.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>

namespace app {

bool installQtTranslations(QTranslator& translator, const QLocale& locale)
{
    // Qt's own folder on Linux; a Windows build carries them in "translations" beside the
    // program.
    const auto load = [&](const QString& folder) {
        return translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder);
    };
    if (!load(QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        !load(QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

int runWindow(int& argc, char** argv, const std::string& settingsPath)
{
    // Qt 6 scales by each screen's density by itself: sizes below are at 96 dpi.
    QApplication application(argc, argv);
    // It has set every category from the environment: the C library's number conversions
    // stay plain ("3.1"); the texts take their separators from stock::formatSettings.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/verificar-estoque.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("verificar-estoque"));
    QApplication::setFont(windowFont());
    // Qt's own dialogs in the user's language (Debian's qt6-translations-l10n); without its
    // files they stay in English.
    QTranslator qtTexts;
    installQtTranslations(qtTexts, QLocale::system());

    TForm1 Form1(settingsPath);
    if (Form1.useStateFile(defaultStateFilePath()))
        Form1.show(); // as it was left, maximized or not
    else
        Form1.showMaximized();
    QApplication::exec();
    return 0;
}

} // namespace app
