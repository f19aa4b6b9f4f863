/*
 * Tests the error texts shown to the user, the window title taken from the executable path, and
 * the icon, buttons and default of each message box. A BoxDriver built before each blocking call
 * answers the box from inside its modal loop and records what it showed.
 */
#include <app/ErrorBox.h>
#include <app/MessageBox.h>

#include "BoxDriver.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <functional>

#include <stdexcept>
#include <string>

namespace {

// A full stop is added only when the last byte is above '.': ':' and '?' get one, while ',', '-',
// ')', '!', quotes and a space do not. 'ç' ends in a UTF-8 byte above '.', and an empty text stays
// empty.
TEST(ErrorBoxTest, FullStopFollowsOnlyCharactersAboveTheFullStop)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"", ""},
        {"Erro", "Erro."},
        {"Erro.", "Erro."},
        {"Erro 42", "Erro 42."},
        {"Servidor:", "Servidor:."},
        {"Conectar?", "Conectar?."},
        {"Erro,", "Erro,"},
        {"Erro-", "Erro-"},
        {"Erro (1)", "Erro (1)"},
        {"Erro!", "Erro!"},
        {"Erro \"x\"", "Erro \"x\""},
        {"Erro 'x'", "Erro 'x'"},
        {"Erro ", "Erro "},
        {"Erro /", "Erro /."}, // '/' is the character right after '.'
        {"Não há conexão", "Não há conexão."},
        {"Sem acentuação: ç", "Sem acentuação: ç."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::withFullStop(c.text), c.shown) << '"' << c.text << '"';
}

// Throws `inner`, then throws `outer` from the handler, so `outer` carries `inner` as its nested
// exception.
std::exception_ptr nested(std::string outer, std::string inner)
{
    try {
        try {
            throw std::runtime_error(inner);
        } catch (...) {
            std::throw_with_nested(std::runtime_error(outer));
        }
    } catch (...) {
        return std::current_exception();
    }
}

TEST(ErrorBoxTest, InnermostNestedMessageUnlessEmpty)
{
    EXPECT_EQ(app::errorBoxText(std::make_exception_ptr(std::runtime_error("Falhou"))), "Falhou.");
    EXPECT_EQ(app::errorBoxText(nested("Externo", "Interno")), "Interno.");
    // An empty innermost message falls back to the message around it.
    EXPECT_EQ(app::errorBoxText(nested("Externo", "")), "Externo.");

    // Three deep: the innermost wins.
    std::exception_ptr three;
    try {
        try {
            // Rethrowing the two-level chain inside a handler lets "Topo" wrap it, giving three
            // levels.
            std::rethrow_exception(nested("Meio", "Fundo?"));
        } catch (...) {
            std::throw_with_nested(std::logic_error("Topo"));
        }
    } catch (...) {
        three = std::current_exception();
    }
    EXPECT_EQ(app::errorBoxText(three), "Fundo?.");

    // An exception that is not a std::exception, alone or nested.
    EXPECT_EQ(app::errorBoxText(std::make_exception_ptr(42)), "Unknown error.");
    std::exception_ptr overInt;
    try {
        try {
            // A nested exception that is not a std::exception has no message, so the
            // std::runtime_error around it is shown.
            throw 42;
        } catch (...) {
            std::throw_with_nested(std::runtime_error("Por fora"));
        }
    } catch (...) {
        overInt = std::current_exception();
    }
    EXPECT_EQ(app::errorBoxText(overInt), "Por fora.");

    // Nested outside a handler: there is no inner exception to show.
    std::exception_ptr alone;
    try {
        // Outside any handler there is no current exception, so the nested part is empty.
        std::throw_with_nested(std::runtime_error("Sozinho"));
    } catch (...) {
        alone = std::current_exception();
    }
    EXPECT_EQ(app::errorBoxText(alone), "Sozinho.");
}

TEST(ErrorBoxTest, ApplicationTitleFromTheExecutableName)
{
    struct Case {
        const char* path;
        const char* title;
    };
    // The cases show the base name cut at its first dot, its first letter kept and the rest
    // lowercased: "PROJECT.Release.bin" becomes "Project", and a name starting with a dot gives an
    // empty title.
    const Case cases[] = {
        {"/usr/bin/verificar-estoque", "verificar-estoque"},
        {"C:/Programas/VerificarEstoque.exe", "Verificarestoque"},
        {"/opt/VE/PROJECT.Release.bin", "Project"},
        {"/opt/ÉTICA.exe", "Ética"},
        {"/opt/.hidden", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::applicationTitle(QString::fromUtf8(c.path)).toStdString(), c.title)
            << c.path;
}

TEST(ErrorBoxTest, ShowsTheTextUnderTheApplicationTitleWithAStopIcon)
{
    apptest::BoxDriver driver(QMessageBox::Ok);
    // The inner message holds markup and a path, so the box must show it literally and with a full
    // stop.
    app::showErrorBox(nullptr, nested("Externo", "Arquivo /tmp/<b>x</b>.ini não encontrado"));
    ASSERT_TRUE(driver.seen());
    EXPECT_EQ(driver.text(), "Arquivo /tmp/<b>x</b>.ini não encontrado.");
    EXPECT_EQ(driver.textFormat(), Qt::PlainText); // shown as written, no markup
    EXPECT_EQ(driver.caption(), app::applicationTitle().toStdString());
    EXPECT_EQ(driver.icon(), QMessageBox::Critical);
    EXPECT_EQ(driver.buttons(), QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(ErrorBoxTest, EachBoxHasItsIconButtonsAndDefault)
{
    using B = QMessageBox::StandardButton;
    struct Case {
        const char* what;
        // Each lambda makes its blocking call, which returns only once the driver has answered.
        std::function<bool()> show; // true when the box's answer was yes
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        B pressed;
        bool answer;
    };
    const Case cases[] = {
        // The branch warning as the refresh shows it.
        {"warning",
         [] {
             app::showWarning(nullptr, "Não posso conectar em Voradive", "Atenção", "porque");
             return true;
         },
         QMessageBox::Warning, B::Ok, B::Ok, true},
        {"error",
         [] {
             app::showError(nullptr, "Falhou.", "Verificar");
             return true;
         },
         QMessageBox::Critical, B::Ok, B::Ok, true},
        {"delete, OK", [] { return app::askToDelete(nullptr, "Delete record?", "Confirm"); },
         QMessageBox::Question, B::Ok | B::Cancel, B::Ok, true},
        {"delete, Cancel", [] { return app::askToDelete(nullptr, "Delete record?", "Confirm"); },
         QMessageBox::Question, B::Ok | B::Cancel, B::Cancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh driver per case, so each case's box is answered with its own button and recorded
        // apart.
        apptest::BoxDriver driver(c.pressed);
        EXPECT_EQ(c.show(), c.answer);
        ASSERT_TRUE(driver.seen());
        EXPECT_EQ(driver.icon(), c.icon);
        EXPECT_EQ(driver.buttons(), c.buttons);
        // Every box, including the one asking to delete, has Ok as its default button.
        EXPECT_EQ(driver.defaultButton(), QMessageBox::Ok);
    }
}

} // namespace
