// Shows a label with accented text, saves a picture of it and prints what the script checks.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Where the program will look for Qt's own Portuguese texts: beside the .exe.
    QTranslator qtbase;
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    const bool loaded = qtbase.load(QLocale::system(), QStringLiteral("qtbase"),
                                    QStringLiteral("_"), dir);
    if (loaded)
        QCoreApplication::installTranslator(&qtbase);

    QLabel label(QStringLiteral("Conexão com o estoque: ação concluída — ç á é í ó ú ã õ"));
    label.setWindowTitle(QStringLiteral("Verificação"));
    label.setMargin(16);
    label.show();

    QTimer::singleShot(700, &app, [&] {
        if (argc > 1)
            label.grab().save(QString::fromLocal8Bit(argv[1]));
        std::printf("locale=%s\n", qPrintable(QLocale::system().name()));
        std::printf("label=%s\n", label.text().toUtf8().constData());
        std::printf("platform=%s\n", qPrintable(QGuiApplication::platformName()));
        std::printf("style=%s\n", qPrintable(QApplication::style()->name()));
        std::printf("translation=%s\n",
                    QCoreApplication::translate("QPlatformTheme", "Cancel").toUtf8().constData());
        std::printf("qt=%s\n", qVersion());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
