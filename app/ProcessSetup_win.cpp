#include "ProcessSetup.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace app {

// OpenSSL reads the environment through Windows' own block, which SetEnvironmentVariable
// changes; NUL is Windows' empty file.
void leaveSystemCertificatesUnread()
{
    SetEnvironmentVariableW(L"SSL_CERT_FILE", L"NUL");
}

namespace {

UINT g_previousOutputCodePage = 0;

void restoreOutputCodePage()
{
    SetConsoleOutputCP(g_previousOutputCodePage);
}

bool hasHandle(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

void setUpTextOutput()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    // The program is a window program: started from a console without redirection, it has
    // no standard output until it writes to that console.
    if (!hasHandle(STD_OUTPUT_HANDLE) || !hasHandle(STD_ERROR_HANDLE)) {
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            if (!hasHandle(STD_OUTPUT_HANDLE))
                std::freopen("CONOUT$", "w", stdout);
            if (!hasHandle(STD_ERROR_HANDLE))
                std::freopen("CONOUT$", "w", stderr);
        }
    }
    // The texts are UTF-8; a console shows them so only in that code page, given back at exit.
    if (GetConsoleOutputCP() != CP_UTF8 && GetConsoleOutputCP() != 0) {
        g_previousOutputCodePage = GetConsoleOutputCP();
        if (SetConsoleOutputCP(CP_UTF8))
            std::atexit(restoreOutputCodePage);
    }
    // The report's bytes are the same as on Linux, line ends included (README, "Windows").
    _setmode(_fileno(stdout), _O_BINARY);
}

} // namespace app
