#include "RunProgram.h"

#include <QString>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace reporttest {

namespace {

std::wstring wide(const std::string& text)
{
    return QString::fromStdString(text).toStdWString();
}

std::string utf8(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

std::runtime_error systemError(const char* what)
{
    return std::runtime_error(std::string(what) + " failed: " + std::to_string(GetLastError()));
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }
    HANDLE* out() { return &m_handle; }
    void reset()
    {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

// One argument as the child's C runtime (and CommandLineToArgvW) splits it back out.
std::wstring quoted(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        result += c;
        backslashes = 0;
    }
    result.append(backslashes * 2, L'\\');
    return result + L'"';
}

bool sameName(const std::wstring& entry, const std::wstring& name)
{
    return entry.size() > name.size() && entry[name.size()] == L'=' &&
           CompareStringOrdinal(entry.data(), int(name.size()), name.data(), int(name.size()),
                                TRUE) == CSTR_EQUAL;
}

// The test's environment with `changes` made, as CreateProcessW takes it. Names are
// compared as Windows does, without regard to case.
std::wstring environmentBlock(const EnvChanges& changes)
{
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1)
            entries.emplace_back(entry);
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : changes) {
        const std::wstring wideName = wide(name);
        std::erase_if(entries, [&](const std::wstring& e) { return sameName(e, wideName); });
        if (value)
            entries.push_back(wideName + L'=' + wide(*value));
    }
    std::wstring result;
    for (const std::wstring& entry : entries)
        result += entry + L'\0';
    return result + L'\0';
}

// Drains one pipe on a thread of its own, so that neither pipe can fill up and stall the
// child while the other is read.
std::thread reader(HANDLE pipe, std::string& text)
{
    return std::thread([pipe, &text] {
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
            text.append(buffer, got);
    });
}

// Standard error is text on Windows: each line of a message ends in CR LF there. Read as
// LF when every line so ends; a bare LF (a mix) stays, for the asserts to show.
std::string withLfLineEnds(const std::string& text)
{
    std::string result;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r'))
            return text;
        if (text[at] != '\r' || at + 1 == text.size() || text[at + 1] != '\n')
            result += text[at];
    }
    return result;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(std::filesystem::path(wide(path)), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Wine's own ways to the Linux host: its file names, and a program run to its end.
using UnixFileName = char*(CDECL*)(const wchar_t*);
using UnixSpawn = LONG(WINAPI*)(char* const* argv, int wait);

template <typename Function> Function wineFunction(const wchar_t* module, const char* name)
{
    const HMODULE loaded = GetModuleHandleW(module);
    if (!loaded)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name)));
}

} // namespace

TempDir::TempDir()
{
    wchar_t base[MAX_PATH + 1];
    const DWORD size = GetTempPathW(MAX_PATH + 1, base);
    if (size == 0 || size > MAX_PATH)
        throw systemError("GetTempPathW");
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = base + (L"ve-report-" + std::to_wstring(random()));
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            m_path = utf8(path);
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw systemError("CreateDirectoryW");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(wide(m_path)), ignored);
}

ProgramResult runProgram(const std::vector<std::string>& args, const EnvChanges& env,
                         const std::function<void(int pid)>& whileRunning,
                         const std::function<void()>& inChild)
{
    if (inChild)
        throw std::logic_error("runProgram: a Windows child has no moment before its program");

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    Handle outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(outRead.out(), outWrite.out(), &inherited, 0) ||
        !CreatePipe(errRead.out(), errWrite.out(), &inherited, 0))
        throw systemError("CreatePipe");
    SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);
    Handle in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                          OPEN_EXISTING, 0, nullptr));
    if (in.get() == INVALID_HANDLE_VALUE)
        throw systemError("CreateFileW(NUL)");

    // The child inherits these three handles and no other the test has open.
    HANDLE handles[] = {in.get(), outWrite.get(), errWrite.get()};
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBuffer(listSize);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize) ||
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   sizeof handles, nullptr, nullptr))
        throw systemError("UpdateProcThreadAttribute");

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in.get();
    startup.StartupInfo.hStdOutput = outWrite.get();
    startup.StartupInfo.hStdError = errWrite.get();
    startup.lpAttributeList = list;

    std::wstring commandLine;
    for (const std::string& arg : args)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(wide(arg));
    std::wstring environment = environmentBlock(env);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                       environment.data(), nullptr, &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(list);
    if (!started)
        throw systemError("CreateProcessW");
    const Handle processHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Only the child holds the write ends now: its end is the pipes' end.
    outWrite.reset();
    errWrite.reset();
    in.reset();

    ProgramResult result;
    std::thread outReader = reader(outRead.get(), result.out);
    std::thread errReader = reader(errRead.get(), result.err);
    if (whileRunning)
        whileRunning(int(process.dwProcessId));
    WaitForSingleObject(processHandle.get(), INFINITE);
    outReader.join();
    errReader.join();
    DWORD code = 0;
    if (!GetExitCodeProcess(processHandle.get(), &code))
        throw systemError("GetExitCodeProcess");
    // An exception's code (0xC...), STATUS_CONTROL_C_EXIT among them, is an end the program
    // did not choose.
    result.killed = code >= 0xC0000000;
    result.status = int(code);
    result.err = withLfLineEnds(result.err);
    return result;
}

std::function<void()> fileSizeLimit(long)
{
    throw std::logic_error("fileSizeLimit: Windows limits no process's file size");
}

std::string hostPath(const std::string& path)
{
    const auto unixFileName =
        wineFunction<UnixFileName>(L"kernel32.dll", "wine_get_unix_file_name");
    if (!unixFileName)
        throw std::runtime_error("hostPath: the host's paths exist only under Wine");
    char* name = unixFileName(wide(path).c_str());
    if (!name)
        throw std::runtime_error("hostPath: no host path for " + path);
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Wine starts a Linux program from CreateProcessW too, but hands back neither a process to
// wait for nor its exit status: ntdll's spawn does both, its output going to files here.
ProgramResult runHostProgram(const std::vector<std::string>& args)
{
    const auto spawn = wineFunction<UnixSpawn>(L"ntdll.dll", "__wine_unix_spawnvp");
    if (!spawn)
        throw std::runtime_error("runHostProgram: the host's programs run only under Wine");
    const TempDir dir;
    const std::string out = dir.path() + "\\out";
    const std::string err = dir.path() + "\\err";
    std::vector<std::string> argv{
        "/bin/sh", "-c",          "o=$1 e=$2; shift 2; exec \"$@\" </dev/null >\"$o\" 2>\"$e\"",
        "sh",      hostPath(out), hostPath(err)};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    ProgramResult result;
    result.status = int(spawn(pointers.data(), 1));
    result.out = readAll(out);
    result.err = readAll(err);
    return result;
}

} // namespace reporttest
