// runWindow end to end: the application object, Form1 shown maximized, and 0 once the
// window is closed. The checks run from a timer inside runWindow's event loop.
#include <app/WindowMain.h>
#include <app/uEstoque.h>

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <store/StoreReader.h>
#include <tests/refresh/SilentListener.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

struct Seen {
    bool ran = false;
    bool maximized = false;
    bool iconSet = false;
    QString title;
    QSize normalSize;
    QString showDetails; // Qt's own text, in the system's language
};
Seen seen;
bool armed = false;
bool closeDuringRun = false;
bool runWasCancelled = false;
bool closeTaken = true;

app::TForm1* theForm()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<app::TForm1*>(widget))
            return form;
    return nullptr;
}

void closeFormSoon()
{
    if (!armed)
        return;
    if (closeDuringRun) {
        // A click starts a run that hangs in its connects; a close comes in the middle.
        QTimer::singleShot(50, [] {
            app::TForm1* form = theForm();
            if (!form)
                return;
            QTimer::singleShot(100, form, [form] { closeTaken = form->close(); });
            // Heard after the window's own handling of the run's end.
            QObject::connect(&form->refreshJob(), &refresh::RefreshJob::failed, form,
                             [form] { runWasCancelled = form->lastRunCancelled(); });
            form->Button1->click();
        });
        return;
    }
    QTimer::singleShot(50, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<app::TForm1*>(widget);
            if (!form)
                continue;
            seen.ran = true;
            seen.maximized = form->isMaximized();
            seen.iconSet = !QApplication::windowIcon().isNull() && !form->windowIcon().isNull();
            seen.title = form->windowTitle();
            seen.normalSize = form->normalGeometry().size();
            seen.showDetails = QCoreApplication::translate("QMessageBox", "Show Details...");
            form->close();
        }
    });
}
Q_COREAPP_STARTUP_FUNCTION(closeFormSoon)

TEST(RunWindowTest, ShowsFormMaximizedAndReturnsZeroWhenItCloses)
{
    armed = true;
    int argc = 1;
    char name[] = "test_app_run";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(app::runWindow(argc, argv, "/nonexistent/verificar-estoque.ini"), 0);
    ASSERT_TRUE(seen.ran);
    EXPECT_TRUE(seen.maximized);
    EXPECT_TRUE(seen.iconSet);
    EXPECT_EQ(seen.title, "Verificar Estoque");
    EXPECT_EQ(seen.normalSize, QSize(782, 503));
    // Under pt_BR, as our users run it, Qt's dialogs speak Portuguese.
    const bool portuguese = QLocale::system().language() == QLocale::Portuguese;
    EXPECT_EQ(seen.showDetails.toStdString(),
              portuguese ? "Mostrar detalhes..." : "Show Details...");
}

TEST(RunWindowTest, CloseDuringARunCancelsItAndTheProgramEnds)
{
    store::initClientLibrary();
    SilentListener central;
    SilentListener branch;
    const std::string settings = (std::filesystem::temp_directory_path() /
                                  ("test_app_run-" + std::to_string(::getpid()) + ".ini"))
                                     .string();
    {
        std::ofstream out(settings);
        out << "[Central]\n"
            << central.settingsLines() << "\n[Voradive]\n"
            << branch.settingsLines() << "\n";
    }
    armed = true;
    closeDuringRun = true;
    int argc = 1;
    char name[] = "test_app_run";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(app::runWindow(argc, argv, settings), 0);
    std::remove(settings.c_str());
    EXPECT_FALSE(closeTaken); // asked while the run was under way
    EXPECT_TRUE(runWasCancelled);
}

} // namespace
