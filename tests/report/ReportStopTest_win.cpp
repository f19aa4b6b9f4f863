// Ctrl+C and Ctrl+Break at the console end the report as SIGINT does on Linux: status 130.
#include "ReportTest.h"

#include <windows.h>

#include <string>

using reporttest::ProgramResult;
using testsupport::Store;

namespace {

BOOL WINAPI keepRunning(DWORD)
{
    return TRUE;
}

// A console of the test's own, out of sight, that the program attaches to as it would to
// the one it was started from: a Ctrl+C on it reaches the program and this test, never
// ctest or the shell. Made once and kept to the end of the run: the test's own Ctrl+C comes
// on a thread of its own, maybe after the program has ended, and is ignored; letting the
// console go (FreeConsole) would, under Wine, close the standard handles given back below.
class OwnConsole {
public:
    static const OwnConsole& get()
    {
        static const OwnConsole console;
        return console;
    }

    ::testing::AssertionResult made() const
    {
        if (m_made)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "AllocConsole failed: " << m_error;
    }

private:
    OwnConsole()
    {
        const HANDLE standard[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                                   GetStdHandle(STD_ERROR_HANDLE)};
        FreeConsole();
        m_made = AllocConsole();
        m_error = GetLastError();
        if (const HWND window = GetConsoleWindow())
            ShowWindow(window, SW_HIDE);
        // The test's output stays where ctest reads it.
        SetStdHandle(STD_INPUT_HANDLE, standard[0]);
        SetStdHandle(STD_OUTPUT_HANDLE, standard[1]);
        SetStdHandle(STD_ERROR_HANDLE, standard[2]);
        SetConsoleCtrlHandler(keepRunning, TRUE);
        // A test started in a process group of its own (as ctest may) ignores Ctrl+C, and a
        // child inherits that: the program is to hear it as from a plain console.
        SetConsoleCtrlHandler(nullptr, FALSE);
    }

    BOOL m_made = FALSE;
    DWORD m_error = 0;
};

bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

class ConsoleStopTest : public ReportTest {
protected:
    // The report stopped by `event` on the console while it waits for the central store's
    // answer (its table is locked): status 130 and nothing on standard output.
    void expectStoppedBy(DWORD event)
    {
        ASSERT_TRUE(OwnConsole::get().made());
        testsupport::execSql(Store::Central, "LOCK TABLES cadprod WRITE");
        bool waited = false;
        DWORD sendError = ERROR_SUCCESS;
        const ProgramResult result =
            report(testsupport::settingsPath(), "pt_BR.UTF-8", [&](int pid) {
                waited = !sessionWaitingForTable().empty();
                if (!GenerateConsoleCtrlEvent(event, 0))
                    sendError = GetLastError();
                // A program that did not hear it gets its rows after a minute, and the asserts
                // below say so.
                const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
                WaitForSingleObject(process, 60000);
                CloseHandle(process);
                testsupport::execSql(Store::Central, "UNLOCK TABLES");
            });
        EXPECT_TRUE(waited);
        EXPECT_EQ(sendError, DWORD(ERROR_SUCCESS));
        EXPECT_FALSE(result.killed) << std::hex << result.status;
        EXPECT_EQ(result.status, 130) << result.err;
        EXPECT_EQ(result.out, "");
    }
};

TEST_F(ConsoleStopTest, CtrlCEndsTheReportWithNothingOnStdout)
{
    expectStoppedBy(CTRL_C_EVENT);
}

TEST_F(ConsoleStopTest, CtrlBreakEndsTheReportWithNothingOnStdout)
{
    // Wine 8's console server passes on Ctrl+C only: GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT)
    // fails there with ERROR_INVALID_HANDLE.
    if (underWine())
        GTEST_SKIP() << "Wine cannot send Ctrl+Break; to be tried on a real Windows";
    expectStoppedBy(CTRL_BREAK_EVENT);
}

} // namespace
