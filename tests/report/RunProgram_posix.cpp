/*
 * Runs the built program in a forked child whose stdin is /dev/null and whose stdout and stderr go
 * to files in a fresh temporary folder, read back once waitpid returns. TempDir makes such folders
 * with mkdtemp and removes them with their contents when destroyed. fileSizeLimit yields an
 * inChild hook; runHostProgram and hostPath pass the call and the path through unchanged here.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace reporttest {

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TempDir::TempDir()
{
    // mkdtemp replaces the six X's in place and creates the folder, so pattern becomes its path.
    std::string pattern = (std::filesystem::temp_directory_path() / "ve-report-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

ProgramResult runProgram(const std::vector<std::string>& args, const EnvChanges& env,
                         const std::function<void(int pid)>& whileRunning,
                         const std::function<void()>& inChild)
{
    const TempDir dir;
    const std::string outPath = dir.path() + "/out";
    const std::string errPath = dir.path() + "/err";

    // execv needs a null-terminated array; the pointers stay valid while args lives.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        // Exit 126 marks a failed redirection, and 127 below marks a failed execv.
        if (out < 0 || err < 0 || in < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& [name, value] : env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // Runs after the redirections and environment changes, just before execv, so limits and
        // signal dispositions it sets carry into the program.
        if (inChild)
            inChild();
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Runs in the parent while the child runs; the child may already have ended.
    if (whileRunning)
        whileRunning(pid);
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) != pid)
        throw std::runtime_error("waitpid failed");

    ProgramResult result;
    // A signal becomes 128 plus its number: SIGINT gives 130, SIGTERM 143.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.killed = WIFSIGNALED(wstatus);
    result.out = readAll(outPath);
    result.err = readAll(errPath);
    return result;
}

std::function<void()> fileSizeLimit(long bytes)
{
    return [bytes] {
        // Ignored, SIGXFSZ no longer ends the child; a write past the limit fails instead, and the
        // ignored disposition survives execv.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
}

ProgramResult runHostProgram(const std::vector<std::string>& args)
{
    return runProgram(args);
}

std::string hostPath(const std::string& path)
{
    return path;
}

} // namespace reporttest
