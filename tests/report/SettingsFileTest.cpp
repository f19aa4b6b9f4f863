// Damaged settings files through the built program's --report, and the program's own
// least-privilege account. No message may ever carry a password.
#include "RunProgram.h"

#include <tests/support/TestServers.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using reporttest::ProgramResult;
using reporttest::runProgram;
using reporttest::TempDir;
using testsupport::Store;

namespace {

// Runs the built program with --report on one settings file. LANG is pinned to pt_BR.UTF-8, and a
// std::nullopt value removes that variable from the child's environment, so LC_ALL, LC_NUMERIC,
// VERIFICAR_ESTOQUE_CONFIG, DISPLAY and WAYLAND_DISPLAY never reach it. The rest of the test's
// environment passes through unchanged.
ProgramResult report(const std::string& settings)
{
    return runProgram({VE_PROGRAM, "--report", "--config", settings},
                      {{"LANG", "pt_BR.UTF-8"},
                       {"LC_ALL", std::nullopt},
                       {"LC_NUMERIC", std::nullopt},
                       {"VERIFICAR_ESTOQUE_CONFIG", std::nullopt},
                       {"DISPLAY", std::nullopt},
                       {"WAYLAND_DISPLAY", std::nullopt}});
}

// Writes in binary, so the CR and control bytes some cases carry reach the file as they are. Every
// case truncates and reuses the same verificar-estoque.ini in dir.
std::string write(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.path() + "/verificar-estoque.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

} // namespace

TEST(SettingsFile, DamagedFilesNameTheFaultAndNeverAPassword)
{
    const auto central = testsupport::settings(Store::Central);
    const auto branch = testsupport::settings(Store::Branch);
    const std::string cp = central.password;
    const std::string bp = branch.password;
    const std::string head =
        "[Central]\nServer=127.0.0.1\nPort=" + std::to_string(central.port) + "\nUsername=root\n";
    const std::string goodCentral = head + "Password=" + cp + "\n";
    const std::string goodBranch =
        "[Voradive]\nServer=127.0.0.2\nPort=" + std::to_string(branch.port) + "\nPassword=" + bp +
        "\n";
    const std::string warning = "Não posso conectar em Voradive";

    const TempDir dir;
    struct Case {
        std::string text; // empty: no file at all
        int status;
        std::vector<std::string> mentions;
    };
    // Status 2 marks a file the program refuses and whose fault it must name. Status 0 marks a
    // file where only the branch's section is bad: the program still runs and warns that it cannot
    // reach Voradive.
    const Case cases[] = {
        {"", 2, {"não encontrado"}},
        // A runaway quote once swallowed the rest of the file into the user name.
        {"[Central]\nServer=127.0.0.1\nUsername=\"root\nPassword=" + cp + "\n" + goodBranch,
         2,
         {"Linha 3", "Username", "[Central]", "não se fecham"}},
        {head + "Password=\"" + cp + "\n" + goodBranch, 2, {"Linha 5", "não se fecham"}},
        {goodCentral + "[Voradive]\nServer=\"127.0.0.2\nPassword=" + bp + "\n",
         2,
         {"Linha 7", "não se fecham"}},
        {head + "Password=" + cp + "\"x\n" + goodBranch, 2, {"Linha 5", "aspas no meio"}},
        {head + "password=" + cp + "\n" + goodBranch,
         2,
         {"Chave desconhecida password", "escreva Password"}},
        {goodCentral + "Server=127.0.0.1\n" + goodBranch, 2, {"Server", "duas vezes"}},
        {head + "Password=" + cp + "\x01" + "x\n" + goodBranch,
         2,
         {"Password", "[Central]", "caractere de controle"}},
        {head + "Password=" + cp + "\r" + bp + "\n" + goodBranch,
         2,
         {"Password", "caractere de controle"}},
        {goodCentral + "Database=bel\xe9za\n" + goodBranch, 2, {"UTF-8", "linha 6"}},
        {"Server=127.0.0.1\n" + goodCentral + goodBranch, 2, {"Linha 1", "antes de qualquer"}},
        {"[central]\nServer=127.0.0.1\nPassword=" + cp + "\n" + goodBranch,
         2,
         {"[central]", "[Central]"}},
        {goodCentral + "[Voradive]\n[Central]\n", 2, {"[Central]", "linha 1"}},
        {goodCentral + "Port=" + cp + "\n" + goodBranch, 2, {"Port", "duas vezes"}},
        {goodCentral + cp + "=1\n" + goodBranch, 2, {"Chave desconhecida na seção [Central]"}},
        {head + "Password=" + cp + "\nConnectTimeout=" + cp + "\n" + goodBranch,
         2,
         {"Valor inválido para ConnectTimeout"}},
        {goodCentral + "SslMode=verify-ca\nSslCa=nada/ca.pem\n" + goodBranch,
         2,
         {"SslCa", (std::filesystem::path(dir.path()) / "nada" / "ca.pem").string()}},
        {goodCentral + "SslMode=exigido\n" + goodBranch, 2, {"SslMode", "verify-identity"}},
        // Only the branch suffers from its own section.
        {goodCentral + "[Voradive]\nServer=127.0.0.2\nPasword=" + bp + "\n", 0, {warning}},
        {goodCentral + goodBranch + "Port=" + bp + "\n", 0, {warning}},
        // TLS: the central offers it, the branch does not.
        {goodCentral + "SslMode=required\n" + goodBranch + "SslMode=required\n", 0, {warning}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // nenhum.ini is never written into dir, so the empty case points the program at a missing
        // file.
        const std::string path = c.text.empty() ? dir.path() + "/nenhum.ini" : write(dir, c.text);
        const ProgramResult result = report(path);
        EXPECT_EQ(result.status, c.status) << result.err;
        // A refused file must leave stdout empty. Runs that end in the branch warning still print
        // a report, so their stdout is not checked.
        if (c.status != 0) {
            EXPECT_EQ(result.out, "");
        }
        for (const std::string& m : c.mentions)
            EXPECT_NE(result.err.find(m), std::string::npos) << m << " not in: " << result.err;
        // Both passwords are searched in both streams in every case. This covers cases that put a
        // password where a value is judged bad (Port=, ConnectTimeout=, a key name), which a
        // message might echo back.
        for (const std::string& password : {cp, bp}) {
            EXPECT_EQ(result.out.find(password), std::string::npos) << "password on stdout";
            EXPECT_EQ(result.err.find(password), std::string::npos) << result.err;
        }
    }
}

// The account of the README's two statements is all the program needs.
TEST(SettingsFile, ReportWithTheReaderAccountOnly)
{
    // The password holds a semicolon, a double quote, a backslash and a space. The SQL literal
    // below and the quoted ini value at 430 must both reduce to exactly this text.
    const std::string password = "leitor;\"de\\ estoque";
    // Creates the same account on both stores for both loopback hosts. Its only grant is SELECT on
    // beleza.cadprod.
    for (const Store store : {Store::Central, Store::Branch})
        for (const char* host : {"127.0.0.1", "127.0.0.2"})
            testsupport::execSql(store, std::string("CREATE USER 'verificar'@'") + host +
                                            "' IDENTIFIED BY 'leitor;\"de\\\\ estoque';"
                                            "GRANT SELECT ON beleza.cadprod TO 'verificar'@'" +
                                            host + "'");
    const TempDir dir;
    const std::string path = dir.path() + "/leitor.ini";
    // The value is quoted, with its inner quote and backslash escaped, so the settings reader has
    // to unescape it back to the password above.
    const std::string account = "Username=verificar\nPassword=\"leitor;\\\"de\\\\ estoque\"";
    testsupport::writeSettings(path, account, account);

    // The usual settings give the baseline output that the reader account's run must match.
    const ProgramResult asRoot = report(testsupport::settingsPath());
    const ProgramResult asReader = report(path);
    // The accounts are dropped right after the two runs, before any check.
    for (const Store store : {Store::Central, Store::Branch})
        testsupport::execSql(store, "DROP USER 'verificar'@'127.0.0.1', 'verificar'@'127.0.0.2'");

    EXPECT_EQ(asReader.err, "");
    EXPECT_EQ(asReader.status, 0);
    // Byte-for-byte equality with the root run shows the single SELECT grant reaches everything
    // the report reads.
    EXPECT_EQ(asReader.out, asRoot.out);
    // Two runs that both printed nothing would also be equal, so this checks that the report's
    // total line is there.
    EXPECT_NE(asReader.out.find("TOTAL VALOR DE CUSTO;"), std::string::npos);
    EXPECT_EQ(asReader.out.find(password), std::string::npos);
}
