// Draws Form1 after one click on "Atualizar" against the test servers into a PNG, for
// people to look at (scripts/screenshot.sh). Usage: ve_screenshot OUT.png [CENTRAL.sql BRANCH.sql]
#include <app/WindowFont.h>
#include <app/uEstoque.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QPushButton>
#include <QTimer>

#include <stock/FormatSettings.h>
#include <tests/support/TestServers.h>

#include <exception>
#include <iostream>
#include <utility>

namespace {

std::string readFile(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("cannot read ") + path);
    return file.readAll().toStdString();
}

void settle()
{
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::cerr << "usage: ve_screenshot OUT.png [CENTRAL.sql BRANCH.sql]\n";
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/verificar-estoque.png")));
    QApplication::setFont(app::windowFont());
    stock::formatSettings() = {",", "."};
    try {
        if (argc == 4) {
            for (auto [store, file] : {std::pair{testsupport::Store::Central, argv[2]},
                                       std::pair{testsupport::Store::Branch, argv[3]}}) {
                testsupport::execSql(store, "delete from cadprod");
                testsupport::execSql(store, readFile(file));
            }
        } else {
            testsupport::loadFixture(testsupport::Store::Central, "app.sql");
            testsupport::loadFixture(testsupport::Store::Branch, "app.sql");
        }
        app::TForm1 form(testsupport::settingsPath());
        form.resize(782, 503);
        form.show();
        settle();
        form.Button1->setFocus(); // as a mouse click leaves it
        form.Button1->click();
        // Until the refresh has ended and its result is shown (a TLS login under Wine takes
        // a while), with a generous deadline.
        QElapsedTimer waited;
        waited.start();
        QTimer tick; // wakes the wait below when no signal comes
        tick.start(100);
        while (form.refreshJob().running() && waited.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (form.refreshJob().running()) {
            std::cerr << "ve_screenshot: the refresh did not end within two minutes\n";
            return 1;
        }
        settle();
        if (!form.grab().save(QString::fromLocal8Bit(argv[1]))) {
            std::cerr << "cannot write " << argv[1] << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "ve_screenshot: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
