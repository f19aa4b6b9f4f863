// SIGINT and SIGTERM end the report with a shell's status for them.
#include "ReportTest.h"

#include <tests/refresh/SilentListener.h>

#include <csignal>
#include <string>

#include <signal.h>

using reporttest::ProgramResult;

namespace {

TEST_F(ReportTest, InterruptOrTerminateEndsTheReportWithNothingOnStdout)
{
    SilentListener silentCentral;
    const std::string settings = m_dir.path() + "/central-silent.ini";
    testsupport::writeSettings(settings, silentCentral.settingsLines(), "");
    struct Case {
        int signal;
        int status;
    };
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
        SCOPED_TRACE(c.signal);
        // Sent while the program waits for the central store's greeting.
        bool connected = false;
        const ProgramResult result = report(settings, "pt_BR.UTF-8", [&](int pid) {
            connected = silentCentral.waitForClient(60000);
            kill(pid, c.signal);
        });
        EXPECT_TRUE(connected);
        EXPECT_FALSE(result.killed);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
    }
}

} // namespace
