#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Runs the built program as a child process, the way a user or a scheduled job would.
namespace reporttest {

struct ProgramResult {
    int status = -1;     // exit status; 128 + signal when killed (Windows: the exception's code)
    bool killed = false; // ended by a signal (Windows: an exception) rather than by exiting
    std::string out;
    std::string err; // Windows ends its lines with CR LF: read as LF when all do
};

// Environment changes over the test's own: a value sets the variable, nullopt removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// `whileRunning` is called with the child's process id once it has started; `inChild` in the
// child just before the program starts (async-signal-safe calls only: setrlimit, signal,
// umask...). Windows has no such moment: there `inChild` is refused.
ProgramResult runProgram(const std::vector<std::string>& args, const EnvChanges& env = {},
                         const std::function<void(int pid)>& whileRunning = {},
                         const std::function<void()>& inChild = {});

// For `inChild`: no file the child writes may grow past `bytes`; a write beyond fails, as on a
// full disk, instead of the signal ending the child. Windows has no such limit for a process.
std::function<void()> fileSizeLimit(long bytes);

// A program of the machine the tests run on (python3 reading a workbook back), its paths
// given by hostPath. On Linux that is runProgram; the Windows build's tests run under Wine,
// whose Linux host has these programs.
ProgramResult runHostProgram(const std::vector<std::string>& args);
std::string hostPath(const std::string& path);

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace reporttest
