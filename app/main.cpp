/*
 * Entry point of the program, which takes one of three paths: it prints help or version text, runs
 * the text report, or opens the window. It parses the command line first, and a parse error ends
 * the run with status 2. A `--config` path must name an existing regular file before any settings
 * are read. The system's number formats are loaded before either the report or the window runs.
 */
#include "CommandLine.h"
#include "ProcessSetup.h"
#include "Report.h"
#include "WindowMain.h"

#include <stock/FormatSettings.h>
#include <store/StoreReader.h>
#include <store/StoreSettings.h>

#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

// Returns 2 so that main can hand it on as the exit status, setting text output up first because
// the window path never does.
int commandLineError(const std::string& message)
{
    app::setUpTextOutput();
    std::cerr << "verificar-estoque: " << message << "\n"
              << "Use \"verificar-estoque --help\" para ver as opções.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread: the store reads run on threads of their own.
    app::leaveSystemCertificatesUnread();
    store::initClientLibrary();
    app::CommandLine commandLine;
    try {
        commandLine = app::CommandLine::parse(argc, argv);
    } catch (const app::CommandLineError& e) {
        return commandLineError(e.what());
    }
    if (commandLine.help || commandLine.version || commandLine.report)
        app::setUpTextOutput();
    if (commandLine.help) {
        std::cout << app::usageText();
        // Status 1 when writing the text failed, for example on a closed or full standard output.
        return std::cout.flush() ? 0 : 1;
    }
    if (commandLine.version) {
        std::cout << app::versionText();
        return std::cout.flush() ? 0 : 1;
    }
    if (commandLine.configFile) {
        std::error_code error;
        // The error_code overload does not throw: a path that cannot be checked gets a status that
        // exists() rejects, so it is reported as not found.
        const auto status = std::filesystem::status(*commandLine.configFile, error);
        if (!std::filesystem::exists(status))
            return commandLineError("arquivo de configuração não encontrado: " +
                                    *commandLine.configFile);
        // A directory or device fails here, not at the later read.
        if (!std::filesystem::is_regular_file(status))
            return commandLineError("o caminho dado em --config não é um arquivo: " +
                                    *commandLine.configFile);
    }

    // QLocale::system() reads LANG/LC_ALL/LC_NUMERIC itself; no application object needed.
    stock::loadFormatSettingsFromSystem();
    const std::string settingsPath = store::settingsFilePath(commandLine.configFile.value_or(""));

    if (commandLine.report)
        return app::runReport(settingsPath, std::cout, std::cerr,
                              commandLine.outputFile.value_or(""));
    return app::runWindow(argc, argv, settingsPath);
}
