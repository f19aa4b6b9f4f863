// The real program's `--report` beside the mariadb client fetching the program's two
// statements one after the other, and the window's refresh (offscreen) beside `--report`;
// wall time and peak memory (ru_maxrss) of each child, medians of interleaved rounds. Then
// the same at a larger size, with the factor over the first. Starts its own servers.
//   bench_report [ROWS [LARGE_ROWS [ROUNDS]]]   (defaults 100000 1000000 5; LARGE_ROWS 0 skips)
// $VE_BENCH_PROGRAM and $VE_BENCH_WINDOW replace the two binaries (an older build, say).
#include <tests/support/TestServers.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <bench/BenchServers.h>

namespace fs = std::filesystem;
using testsupport::Store;
using Clock = std::chrono::steady_clock;

namespace {

// The program's statements (store/StockData.cpp), sent by the client as they are.
const char* const kBranchSql = "select codprod,qtestoque from cadprod\r\nwhere excluido='N'\r\n";
// The central's statement in the same form; its order by descricao leaves the sort to the server,
// and that sort is inside both the client's timing and the program's.
const char* const kCentralSql =
    "select codprod,descricao,und,punit,pcusto,qtestoque from cadprod\r\nwhere "
    "excluido='N'\r\n\r\norder by descricao\r\n";

using bench::Servers;
using bench::shell;

struct Child {
    double seconds = 0;
    double cpuSeconds = 0; // user and system
    long maxRssKb = 0;
    std::string out; // first line of standard output, when captured
};

// Runs argv to its end with standard output to /dev/null (or captured), without a shell.
Child runChild(const std::vector<std::string>& args, bool capture = false)
{
    // These stay at -1 when nothing is captured. The pipe must exist before fork so that parent
    // and child share it.
    int pipeFds[2] = {-1, -1};
    if (capture && ::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe");
    // The clock starts before fork, so the wall time includes fork, exec and the child's start-up
    // as well as its work.
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // In the child, standard output becomes the pipe's write end or /dev/null. Standard error
        // is left alone, so a child's complaints still reach the terminal.
        const int out = capture ? pipeFds[1] : ::open("/dev/null", O_WRONLY);
        ::dup2(out, STDOUT_FILENO);
        if (capture)
            ::close(pipeFds[0]);
        // execvp wants a null-terminated array of char pointers. The const_cast only fits its
        // signature; the strings stay in args.
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execvp searches PATH, so the bare name mariadb is found there. If exec fails, the child
        // leaves through _exit with 127, and the parent turns that into an exception.
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    Child child;
    // The parent closes its write end first, otherwise read never sees end of file. It also drains
    // the pipe before wait4, so a child with a lot of output cannot stall on a full pipe.
    if (capture) {
        ::close(pipeFds[1]);
        char buf[256];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
            child.out.append(buf, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
    }
    // wait4 reaps the child and returns its resource use in one call; on Linux ru_maxrss is in
    // kilobytes.
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    child.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    child.maxRssKb = usage.ru_maxrss;
    // A timeval as seconds: 1 s and 250000 µs give 1.25.
    const auto cpu = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    child.cpuSeconds = cpu(usage.ru_utime) + cpu(usage.ru_stime);
    // A signal or a non-zero exit throws, naming the binary and its first argument, such as the
    // defaults option of a mariadb call.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + args[0] + " " + (args.size() > 1 ? args[1] : ""));
    return child;
}

// The client reads its password from a private defaults file, never from the command line.
std::string clientDefaults(const fs::path& dir, Store store)
{
    const store::ConnectionSettings s = testsupport::settings(store);
    // One file per store in the bench folder, so each client call points at its own store.
    const fs::path path = dir / (store == Store::Central ? "central.cnf" : "branch.cnf");
    std::ofstream out(path);
    // protocol=tcp makes the client use the port even when the host is localhost, where it would
    // otherwise take the local socket.
    out << "[client]\nhost=" << s.server << "\nport=" << s.port << "\nuser=" << s.username
        << "\npassword=" << s.password << "\ndatabase=" << s.database << "\nprotocol=tcp\n";
    out.close();
    // The file holds the password, so only its owner can read and write it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    // The mariadb client accepts --defaults-extra-file only as its first option, which is where
    // measure puts it.
    return "--defaults-extra-file=" + path.string();
}

// Sorts a copy and takes the middle value for an odd count, or the mean of the two middle ones for
// an even count: {3,1,2} gives 2, {4,1,3,2} gives 2.5. It needs at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Medians for one size: wall seconds, processor seconds and peak megabytes for each side, plus the
// click time the window reports.
struct Figures {
    double report = 0, client = 0, clientClear = 0, window = 0, windowClick = 0;
    double reportCpu = 0, clientCpu = 0, windowCpu = 0;
    double reportMb = 0, clientMb = 0, windowMb = 0;
};

std::string binary(const char* variable, const char* built)
{
    const char* path = std::getenv(variable);
    return path && *path ? path : built;
}

Figures measure(const fs::path& dir, int rows, int rounds)
{
    const std::string program = binary("VE_BENCH_PROGRAM", VE_PROGRAM);
    const std::string windowBench = binary("VE_BENCH_WINDOW", VE_WINDOW_BENCH);
    // The stores are filled before any timing, once for each size that measure is called with.
    bench::fillBothStores(rows);
    const std::string ini = testsupport::settingsPath();
    const std::string central = clientDefaults(dir, Store::Central);
    const std::string branch = clientDefaults(dir, Store::Branch);
    std::vector<double> report, client, clientClear, window, click, reportKb, clientKb, windowKb;
    std::vector<double> reportCpu, clientCpu, windowCpu;
    // One warm-up round, so every side reads from warm server caches.
    for (int round = -1; round < rounds; ++round) {
        // Within a round the sides run one after another, so a busier moment weighs on all of them
        // alike.
        const Child r = runChild({program, "--report", "--config", ini});
        const Child b = runChild({"mariadb", branch, "-e", kBranchSql});
        const Child c = runChild({"mariadb", central, "-e", kCentralSql});
        // The client, like the program, uses TLS where the server offers it, as the test
        // central does; in clear only with --skip-ssl.
        const Child t = runChild({"mariadb", central, "--skip-ssl", "-e", kCentralSql});
        const Child w = runChild({windowBench, ini}, true);
        int shown = 0;
        double clickSeconds = 0;
        // This process never calls setlocale, so sscanf expects a decimal point, as WindowBench
        // writes. A window that shows any count other than ROWS stops the bench.
        if (std::sscanf(w.out.c_str(), "%lf %d", &clickSeconds, &shown) != 2 || shown != rows)
            throw std::runtime_error("the window showed an unexpected result: " + w.out);
        if (round < 0)
            continue;
        report.push_back(r.seconds);
        // The client's figure is both statements in turn, matching the program's two; their
        // processor times add the same way.
        client.push_back(b.seconds + c.seconds);
        clientClear.push_back(b.seconds + t.seconds);
        window.push_back(w.seconds);
        click.push_back(clickSeconds);
        reportCpu.push_back(r.cpuSeconds);
        clientCpu.push_back(b.cpuSeconds + c.cpuSeconds);
        windowCpu.push_back(w.cpuSeconds);
        reportKb.push_back(static_cast<double>(r.maxRssKb));
        // The two client calls are separate processes, so the client's peak is the larger of the
        // two, not their sum.
        clientKb.push_back(static_cast<double>(std::max(b.maxRssKb, c.maxRssKb)));
        windowKb.push_back(static_cast<double>(w.maxRssKb));
    }
    Figures f;
    f.report = median(report);
    f.client = median(client);
    f.clientClear = median(clientClear);
    f.window = median(window);
    f.windowClick = median(click);
    f.reportCpu = median(reportCpu);
    f.clientCpu = median(clientCpu);
    f.windowCpu = median(windowCpu);
    f.reportMb = median(reportKb) / 1024;
    f.clientMb = median(clientKb) / 1024;
    f.windowMb = median(windowKb) / 1024;
    return f;
}

void print(int rows, int rounds, const Figures& f)
{
    std::printf("== %d products x %d branch rows, medians of %d interleaved rounds ==\n", rows,
                rows, rounds);
    // The targets are printed for the reader only; nothing here checks them or changes the exit
    // status.
    std::printf("(a) --report %.3f s   mariadb client, both statements %.3f s   ratio %.2f "
                "(target <= 0.9)\n",
                f.report, f.client, f.report / f.client);
    std::printf("    the client in clear to the central (--skip-ssl; the program and the client "
                "both use TLS there): %.3f s   ratio %.2f\n",
                f.clientClear, f.report / f.clientClear);
    std::printf("(b) window process %.3f s (Button1Click %.3f s)   --report %.3f s   ratio %.2f "
                "(click alone %.2f; target <= 1.0)\n",
                f.window, f.windowClick, f.report, f.window / f.report, f.windowClick / f.report);
    std::printf("    processor time (user + system): --report %.3f s   client %.3f s   ratio %.2f "
                "(target <= 1.2); window %.3f s\n",
                f.reportCpu, f.clientCpu, f.reportCpu / f.clientCpu, f.windowCpu);
    std::printf("(c) peak memory: --report %.1f MB   client %.1f MB   ratio %.2f (target <= 1.8); "
                "window %.1f MB\n",
                f.reportMb, f.clientMb, f.reportMb / f.clientMb, f.windowMb);
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    ::setenv("LANG", "pt_BR.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_NUMERIC");
    const fs::path runtime =
        fs::temp_directory_path() / ("ve-bench-runtime-" + std::to_string(getpid()));
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1); // Qt wants one; the bench leaves none behind
    const fs::path dir =
        fs::temp_directory_path() / ("ve-bench-report-" + std::to_string(getpid()));
    try {
        Servers servers(dir.string());
        const Figures small = measure(dir, rows, rounds);
        print(rows, rounds, small);
        // The first size's lines appear before the much longer second size starts, even when
        // standard output goes to a pipe.
        std::fflush(stdout);
        if (large > 0) {
            // Half the rounds, at least one: 5 gives 2 and 1 gives 1. With two rounds, each median
            // is the mean of the two.
            const int largeRounds = std::max(1, rounds / 2);
            const Figures big = measure(dir, large, largeRounds);
            print(large, largeRounds, big);
            std::printf("(d) %d over %d: --report time x%.2f (processor time x%.2f), peak memory "
                        "x%.2f; window time x%.2f; the client's own time x%.2f, memory x%.2f "
                        "(target <= 11 each)\n",
                        large, rows, big.report / small.report, big.reportCpu / small.reportCpu,
                        big.reportMb / small.reportMb, big.window / small.window,
                        big.client / small.client, big.clientMb / small.clientMb);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_report: %s\n", e.what());
        fs::remove_all(runtime);
        return 1;
    }
    fs::remove_all(runtime);
    return 0;
}
