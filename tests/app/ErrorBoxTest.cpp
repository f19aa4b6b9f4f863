#include <app/ErrorBox.h>
#include <app/MessageBox.h>

#include "BoxDriver.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <refresh/StockWindow.h>

#include <stdexcept>
#include <string>

namespace {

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
    EXPECT_EQ(app::errorBoxText(nested("Externo", "")), "Externo.");

    // Three deep: the innermost wins.
    std::exception_ptr three;
    try {
        try {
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
    app::showErrorBox(nullptr, nested("Externo", "Arquivo /tmp/<b>x</b>.ini não encontrado"));
    ASSERT_TRUE(driver.seen());
    EXPECT_EQ(driver.text(), "Arquivo /tmp/<b>x</b>.ini não encontrado.");
    EXPECT_EQ(driver.textFormat(), Qt::PlainText); // shown as written, no markup
    EXPECT_EQ(driver.caption(), app::applicationTitle().toStdString());
    EXPECT_EQ(driver.icon(), QMessageBox::Critical);
    EXPECT_EQ(driver.buttons(), QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(ErrorBoxTest, FlagsChooseIconButtonsAndDefault)
{
    using B = QMessageBox::StandardButton;
    struct Case {
        unsigned flags;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        B defaultButton;
    };
    const Case cases[] = {
        {refresh::MB_OK, QMessageBox::NoIcon, B::Ok, B::Ok},
        {refresh::MB_ICONEXCLAMATION, QMessageBox::Warning, B::Ok, B::Ok},
        {refresh::MB_ICONSTOP, QMessageBox::Critical, B::Ok, B::Ok},
        {app::MB_OKCANCEL | app::MB_ICONQUESTION, QMessageBox::Question, B::Ok | B::Cancel, B::Ok},
        {app::MB_YESNO | app::MB_DEFBUTTON2, QMessageBox::NoIcon, B::Yes | B::No, B::No},
        {app::MB_YESNOCANCEL | app::MB_ICONINFORMATION | app::MB_DEFBUTTON3,
         QMessageBox::Information, B::Yes | B::No | B::Cancel, B::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const app::MessageBoxLook look = app::messageBoxLook(c.flags);
        EXPECT_EQ(look.icon, c.icon);
        EXPECT_EQ(look.buttons, c.buttons);
        EXPECT_EQ(look.defaultButton, c.defaultButton);
    }

    // The branch warning as the refresh shows it; OK reports ID_OK.
    apptest::BoxDriver driver(QMessageBox::Ok);
    EXPECT_EQ(app::showMessageBox(nullptr, "Não posso conectar em Voradive", "Atenção",
                                  refresh::MB_ICONEXCLAMATION),
              refresh::ID_OK);
    EXPECT_EQ(driver.caption(), "Atenção");
    EXPECT_EQ(driver.icon(), QMessageBox::Warning);
}

} // namespace
