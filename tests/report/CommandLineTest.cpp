// The command line of the built program, and the report's field quoting.
#include "RunProgram.h"

#include <app/Report.h>
#include <app/ReportText.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using reporttest::ProgramResult;
using reporttest::runProgram;
using reporttest::TempDir;

namespace {

// Only a semicolon, a double quote, CR or LF makes reportField wrap the field in quotes, and each
// quote inside is doubled, so a lone quote becomes four. Empty text, commas, apostrophes and
// decimal commas pass unchanged.
TEST(ReportField, QuotesOnlyWhatWouldBreakALine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Água micelar", "Água micelar"},
        {"1.234,50", "1.234,50"},
        {"a;b", "\"a;b\""},
        {"Batom \"Paixão\"", "\"Batom \"\"Paixão\"\"\""},
        {"\"", "\"\"\"\""},
        {"a\nb", "\"a\nb\""},
        {"a\rb", "\"a\rb\""},
        {"a, b 'c'", "a, b 'c'"},
    };
    // Streaming the input names which case failed.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(app::reportField(text), expected) << text;
}

TEST(CommandLine, OptionsAndExitStatus)
{
    const TempDir dir;
    // Named under the fresh folder and never created, so the program must find it missing.
    const std::string missing = dir.path() + "/nada.ini";
    // A settings file that exists but names no server: only --report would notice.
    const std::string present = dir.path() + "/vazio.ini";
    // The temporary stream writes and closes the file at the end of this statement, before any
    // case runs.
    std::ofstream(present) << "[Central]\n";

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string outHas; // "" = stdout must be empty
        std::string errHas; // "" = stderr must be empty
    };
    // Help and version end with status 0, even after --report. Every usage error ends with 2, and
    // errors about a settings file name its path, a folder included.
    const Case cases[] = {
        {{"--help"}, 0, "--report", ""},
        {{"-h"}, 0, "--config ARQUIVO", ""},
        {{"--version"}, 0, "verificar-estoque 1.0", ""},
        {{"--report", "--help"}, 0, "Uso: verificar-estoque", ""},
        {{"--relatorio"}, 2, "", "opção desconhecida: --relatorio"},
        {{"loja.ini"}, 2, "", "argumento inesperado: loja.ini"},
        {{"--config"}, 2, "", "--config precisa"},
        {{"--config="}, 2, "", "--config precisa"},
        {{"--config", present, "--config", present}, 2, "", "mais de uma vez"},
        {{"--report", "--config", missing}, 2, "", missing},
        {{"--report", "--config=" + missing}, 2, "", missing},
        {{"--config", missing}, 2, "", missing},
        {{"--config", dir.path(), "--report"}, 2, "", dir.path()},
        {{"--help"}, 0, "--output ARQUIVO", ""},
        {{"--report", "--output", "estoque.txt"}, 2, "", "terminar em .csv ou .xlsx: estoque.txt"},
        {{"--report", "--output"}, 2, "", "--output precisa"},
        {{"--report", "--output=a.csv", "--output=b.csv"}, 2, "", "--output foi dada mais de"},
        {{"--output", "estoque.csv"}, 2, "", "--output só vale com --report"},
    };
    for (const Case& c : cases) {
        // The program's path comes first: runProgram executes args[0] and passes the whole list as
        // argv.
        std::vector<std::string> args{VE_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.front());
        // With no display variables and Qt's offscreen platform, the program has no screen to
        // reach in any case.
        const ProgramResult result = runProgram(args, {{"DISPLAY", std::nullopt},
                                                       {"WAYLAND_DISPLAY", std::nullopt},
                                                       {"QT_QPA_PLATFORM", "offscreen"}});
        EXPECT_EQ(result.status, c.status) << result.err;
        // An empty expectation demands an empty stream; otherwise the text only has to occur
        // somewhere in it.
        if (c.outHas.empty())
            EXPECT_EQ(result.out, "");
        else
            EXPECT_NE(result.out.find(c.outHas), std::string::npos) << result.out;
        if (c.errHas.empty())
            EXPECT_EQ(result.err, "");
        else
            EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
    }
}

TEST(CommandLine, HelpListsEveryOption)
{
    // No environment changes: the test's own environment is passed on.
    const ProgramResult result = runProgram({VE_PROGRAM, "--help"});
    for (const char* option : {"--report", "--config", "--version", "--help"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

// A settings file found missing only when the refresh reads it: still a settings error.
TEST(CommandLine, MissingDefaultSettingsFileIsASettingsError)
{
    const TempDir dir;
    const std::string missing = dir.path() + "/nenhum.ini";
    // No --config here, so the path comes from VERIFICAR_ESTOQUE_CONFIG; LC_ALL is removed so it
    // cannot override LANG.
    const ProgramResult result = runProgram(
        {VE_PROGRAM, "--report"},
        {{"VERIFICAR_ESTOQUE_CONFIG", missing}, {"LANG", "pt_BR.UTF-8"}, {"LC_ALL", std::nullopt}});
    // Status 2, as for a missing file given with --config.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(missing), std::string::npos) << result.err;
}

} // namespace
