#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Runs the built program as a child process, the way a user or a scheduled job would.
namespace reporttest {

struct ProgramResult {
    int status = -1;     // exit status; 128 + signal when killed
    bool killed = false; // ended by a signal rather than by exiting
    std::string out;
    std::string err;
};

// Environment changes over the test's own: a value sets the variable, nullopt removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// `whileRunning` is called with the child's process id once it has started; `inChild` in the
// child just before the program starts (async-signal-safe calls only: setrlimit, signal,
// umask...).
ProgramResult runProgram(const std::vector<std::string>& args, const EnvChanges& env = {},
                         const std::function<void(int pid)>& whileRunning = {},
                         const std::function<void()>& inChild = {});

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
