// Resident memory of the window's process across refreshes: Form1 offscreen on the test
// servers, "Atualizar" clicked ten times over $BENCH_ROWS products (100,000 by default) in
// both stores, each result settled (grid shown) before VmRSS is read. Starts and stops its own
// servers.
#include <app/StockGrid.h>
#include <app/StockProxyModel.h>
#include <app/StockTableModel.h>
#include <app/uEstoque.h>
#include <stock/FormatSettings.h>
#include <tests/support/TestServers.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <bench/BenchServers.h>

namespace {

// Memory is read after every refresh, so any growth across them shows.
constexpr int kRefreshes = 10;

// VmRSS in /proc/self/status is in kB. atof skips the spaces after the label and stops at the
// unit, so a line of 204800 kB gives 200 MB. The result is -1 if the line is missing.
double residentMb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const char* rowsText = std::getenv("BENCH_ROWS");
    // An unset or empty BENCH_ROWS means 100000.
    const int rows = rowsText && *rowsText ? std::atoi(rowsText) : 100000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    stock::formatSettings() = {",", "."};
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ve-bench-window-memory-" + std::to_string(::getpid()));
    bench::Servers servers(dir.string());
    bench::fillBothStores(rows);

    app::TForm1 form(testsupport::settingsPath());
    form.show();
    QApplication::processEvents();
    // The baseline is taken once the shown window has had one pass of events.
    const double idle = residentMb();
    std::vector<double> after;
    for (int i = 0; i < kRefreshes; ++i) {
        form.Button1Click();
        // Blocking on the event loop lets the job's queued deliveries run until the refresh is
        // over.
        while (form.refreshJob().running())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // One more pass lets the grid take in and paint the result before memory is read.
        QApplication::processEvents();
        // A wrong row count is only reported; the refresh still counts.
        if (form.memEstoque().rowCount() != rows)
            std::fprintf(stderr, "refresh %d: %d rows, not %d\n", i + 1,
                         form.memEstoque().rowCount(), rows);
        after.push_back(residentMb());
    }
    std::printf("window's resident memory (VmRSS), %d products: before the first refresh %.0f MB, "
                "after 1 refresh %.0f MB, after %d refreshes %.0f MB\n",
                rows, idle, after.front(), kRefreshes, after.back());
    std::printf("  after each refresh (MB):");
    for (const double mb : after)
        std::printf(" %.0f", mb);
    std::printf("\n");
    return 0;
}
