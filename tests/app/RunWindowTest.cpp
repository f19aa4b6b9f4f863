// runWindow end to end: the application object, Form1 shown maximized, and 0 once the
// window is closed. The checks run from a timer inside runWindow's event loop.
#include <app/WindowMain.h>
#include <app/uEstoque.h>

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Seen {
    bool ran = false;
    bool maximized = false;
    bool iconSet = false;
    QString title;
    QSize normalSize;
};
Seen seen;
bool armed = false;

void closeFormSoon()
{
    if (!armed)
        return;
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
}

} // namespace
