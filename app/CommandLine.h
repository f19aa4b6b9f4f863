#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace app {

// A bad command line; the message names the offending argument (exit status 2).
class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the command line asks for. Parsed with plain code, before any Qt application
// object exists, so --help, --version and --report never need a display.
struct CommandLine {
    bool help = false;
    bool version = false;
    bool report = false;
    std::optional<std::string> configFile;
    std::optional<std::string> outputFile; // --report into this file, .csv or .xlsx

    static CommandLine parse(int argc, const char* const* argv);
};

// The usage text of --help, in Portuguese, listing every option.
std::string usageText();
// "verificar-estoque <version>".
std::string versionText();

} // namespace app
