// Times one whole stock refresh (no-op window) over 100,000 products and 100,000 branch rows
// beside the mariadb command-line client fetching the same two statements, and reports the
// refresh's peak memory above an idle start. Starts and stops its own servers.
#include <refresh/RefreshJob.h>
#include <store/StoreReader.h>

#include <QCoreApplication>
#include <stock/FormatSettings.h>
#include <tests/support/TestServers.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

#include <bench/BenchServers.h>

namespace fs = std::filesystem;
using testsupport::Store;
using Clock = std::chrono::steady_clock;

namespace {

// Returns the number after `key` on the matching line of /proc/self/status, or -1 if no line
// starts with it. For example, "VmRSS:   12345 kB" gives 12345, because atol skips the spaces and
// stops at " kB".
long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::string(key).size());
    return -1;
}

// Any nonzero status ends the whole benchmark with status 1, after printing the failed command.
int run(const std::string& command)
{
    const int rc = std::system(command.c_str());
    if (rc != 0) {
        std::cerr << "failed (" << rc << "): " << command << "\n";
        std::exit(1);
    }
    return rc;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The client reads its password from a private defaults file, never from the command line.
double clientSeconds(const fs::path& dir, Store store, const std::string& sql)
{
    // The address, user and password are the ones the refresh itself uses for this store.
    const store::ConnectionSettings s = testsupport::settings(store);
    const fs::path defaults = dir / (store == Store::Central ? "central.cnf" : "branch.cnf");
    {
        // The inner scope closes the file, so it is complete before the client reads it.
        std::ofstream out(defaults);
        out << "[client]\nhost=" << s.server << "\nport=" << s.port << "\nuser=" << s.username
            << "\npassword=" << s.password << "\n";
    }
    // The file is limited to the owner's read and write before the client is run.
    fs::permissions(defaults, fs::perms::owner_read | fs::perms::owner_write);
    // The time includes the client's start-up and connection, not just the query.
    const auto start = Clock::now();
    // Output goes to /dev/null, so writing to a terminal is not part of the time.
    run("mariadb --defaults-extra-file=" + defaults.string() + " --protocol=tcp " + s.database +
        " -e \"" + sql + "\" > /dev/null");
    return seconds(Clock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    // The client library is set up before any thread starts, since the refresh reads on threads of
    // its own.
    store::initClientLibrary();
    QCoreApplication application(argc, argv); // the refresh waits for its reads in an event loop
    // The default is 100000 products; an argument that is not a number gives 0.
    const int products = argc > 1 ? std::atoi(argv[1]) : 100000;
    // The directory name includes the process id, so benchmarks that run side by side do not share
    // servers.
    const fs::path dir =
        fs::temp_directory_path() / ("ve-bench-refresh-" + std::to_string(getpid()));
    run("bash " VE_TESTSERVERS_SCRIPT " start " + dir.string() + " >/dev/null");
    setenv("VE_TEST_SERVERS_DIR", dir.c_str(), 1);

    bench::fillBothStores(products);

    stock::formatSettings() = {",", "."};
    // The resident size is read before the job exists; it is the base for the peak figure.
    const long idleKb = statusKb("VmRSS:");
    // Starting the minimums at 1e9 seconds means the first run always replaces them.
    double best = 1e9;
    double fetch = 1e9;
    {
        // The job is destroyed at the end of this scope, along with its store connections, before
        // the client is timed.
        refresh::RefreshJob job(testsupport::settingsPath());
        std::size_t rows = 0;
        bool over = false;
        QObject::connect(&job, &refresh::RefreshJob::finished,
                         [&](quint64, std::shared_ptr<const refresh::StockResult> result) {
                             rows = result->rows.size();
                             over = true;
                         });
        QObject::connect(&job, &refresh::RefreshJob::failed, [&](quint64, std::exception_ptr) {
            std::cerr << "the refresh failed\n";
            std::exit(1);
        });
        QObject::connect(&job, &refresh::RefreshJob::branchMissing,
                         [](quint64, const QString& reason) {
                             std::cerr << "warning: " << reason.toStdString() << "\n";
                         });
        // Each run is timed from start() until the finished handler sets `over`; the best of three
        // is kept.
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            over = false;
            job.start();
            while (!over)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            best = std::min(best, seconds(Clock::now() - start));
        }
        // The job's own two queries are then re-run without building a result, which separates the
        // database read from the rest of the refresh.
        store::StockData& data = job.stores();
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            testsupport::runQuery(data.qryVoradive);
            testsupport::runQuery(data.qryProdutos);
            fetch = std::min(fetch, seconds(Clock::now() - start));
        }
        // Both stores were filled with `products` rows, so any other count means the refresh read
        // something else.
        if (rows != static_cast<std::size_t>(products))
            std::cerr << "unexpected row count " << rows << "\n";
    }
    // VmHWM is the peak resident size since the process started, so it still counts the job that
    // is already destroyed.
    const long peakKb = statusKb("VmHWM:");

    double client = 1e9;
    for (int i = 0; i < 3; ++i) {
        // One client pass runs the branch statement and the central statement, matching the two
        // reads of the refresh.
        const double t =
            clientSeconds(dir, Store::Branch,
                          "select codprod,qtestoque from cadprod where excluido='N'") +
            clientSeconds(dir, Store::Central,
                          "select codprod,descricao,und,punit,pcusto,qtestoque from cadprod "
                          "where excluido='N' order by descricao");
        client = std::min(client, t);
    }
    // The servers are stopped only on this path; every exit through run() or the failed handler
    // leaves them running.
    run("bash " VE_TESTSERVERS_SCRIPT " stop " + dir.string() + " >/dev/null");

    std::printf("products: %d, branch rows: %d\n", products, products);
    std::printf("refresh (best of 3 runs): %.3f s\n", best);
    std::printf("the two queries alone, re-read (best of 3): %.3f s\n", fetch);
    std::printf("mariadb client, both statements (best of 3): %.3f s\n", client);
    // Values below 1 mean the refresh took less time than the client took for the same two
    // statements.
    std::printf("ratio refresh/client: %.2f (target <= 1.30)\n", best / client);
    std::printf("peak memory above idle start: %.1f MB (target < 100 MB)\n",
                (peakKb - idleKb) / 1024.0);
    return 0;
}
