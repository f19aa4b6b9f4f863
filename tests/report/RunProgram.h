#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Runs the built program as a child process, the way a user or a scheduled job would.
namespace reporttest {

struct ProgramResult {
    int status = -1; // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// Environment changes over the test's own: a value sets the variable, nullopt removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

ProgramResult runProgram(const std::vector<std::string>& args, const EnvChanges& env = {});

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
