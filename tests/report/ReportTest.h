#pragma once

// The report tests' fixture: the built program's --report against the two test servers.
#include "RunProgram.h"

#include <tests/support/Locale.h>
#include <tests/support/TestServers.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

class ReportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::loadFixture(testsupport::Store::Central, "report_central.sql");
        testsupport::loadFixture(testsupport::Store::Branch, "report_branch.sql");
    }

    void SetUp() override { ASSERT_TRUE(testsupport::localeInstalled("pt_BR.UTF-8")); }

    // --report with the settings file `settings`, under the regional settings of `lang`.
    reporttest::ProgramResult report(const std::string& settings,
                                     const std::string& lang = "pt_BR.UTF-8",
                                     const std::function<void(int pid)>& whileRunning = {})
    {
        return reporttest::runProgram({VE_PROGRAM, "--report", "--config", settings},
                                      {{"LANG", lang},
                                       {"LC_ALL", std::nullopt},
                                       {"LC_NUMERIC", std::nullopt},
                                       {"VERIFICAR_ESTOQUE_CONFIG", std::nullopt},
                                       {"DISPLAY", std::nullopt},
                                       {"WAYLAND_DISPLAY", std::nullopt}},
                                      whileRunning);
    }

    // --report --output `file`, under the Brazilian settings.
    static reporttest::ProgramResult output(const std::string& settings, const std::string& file,
                                            const std::function<void()>& inChild = {},
                                            const std::string& tmpdir = {})
    {
        reporttest::EnvChanges env{{"LANG", "pt_BR.UTF-8"},
                                   {"LC_ALL", std::nullopt},
                                   {"LC_NUMERIC", std::nullopt},
                                   {"DISPLAY", std::nullopt},
                                   {"WAYLAND_DISPLAY", std::nullopt}};
        if (!tmpdir.empty())
            env.push_back({"TMPDIR", tmpdir});
        return reporttest::runProgram(
            {VE_PROGRAM, "--report", "--config", settings, "--output", file}, env, {}, inChild);
    }

    // The workbook as the report's CSV would give it (tests/app/read_xlsx.py), after checking
    // that every number in its XML is a plain one.
    static std::string xlsxAsReport(const std::string& file)
    {
        const reporttest::ProgramResult read = reporttest::runHostProgram(
            {"/usr/bin/python3", VE_READ_XLSX, "--as-report", reporttest::hostPath(file)});
        EXPECT_EQ(read.status, 0) << read.err;
        return read.out;
    }

    // The id of the central's session whose statement waits for a locked table, once there
    // is one (within a minute); empty if none came.
    static std::string sessionWaitingForTable()
    {
        const std::string waiting = "SELECT ID FROM information_schema.PROCESSLIST WHERE "
                                    "STATE LIKE 'Waiting for table%'";
        for (int i = 0; i < 6000; ++i) {
            const auto rows = testsupport::queryRows(testsupport::Store::Central, waiting);
            if (!rows.empty())
                return rows[0][0];
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    reporttest::TempDir m_dir;
};
