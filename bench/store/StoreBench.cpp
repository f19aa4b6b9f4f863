// Opens a qryProdutos-like query on 100,000 products and walks it reading every column, then
// lets the mariadb client fetch the same statement to /dev/null; prints both wall times.
// Starts its own test servers in a temporary folder and stops them at the end.
#include <stock/FormatSettings.h>
#include <store/Connection.h>
#include <store/Query.h>
#include <store/StockRows.h>
#include <tests/support/TestServers.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <bench/BenchServers.h>

namespace {

// These are the products with excluido 'N'. The table gets a tenth more rows marked 'S', so the
// statement's filter passes 100000 of 110000.
constexpr int products = 100000;
// An odd count, so median picks the true middle: the fourth of seven.
constexpr int runs = 7;
const char* database = "estoque_bench";

// The statement as lines. Query takes them as they are, and bench.sql joins them with CRLF, the
// empty line included.
const std::vector<std::string> statement = {
    "select codprod,descricao,und,punit,pcusto,qtestoque from cadprod", "where excluido='N'", "",
    "order by descricao"};

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using bench::Servers;
using bench::shell;

struct Figures {
    std::vector<double> ms;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    // The element at size/2 of a sorted copy, which is the upper middle for an even count.
    double median() const
    {
        auto sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

// The process's peak resident size so far, in KiB. It never goes down, so later runs can only
// raise it.
long maxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main()
{
    try {
        stock::formatSettings() = stock::FormatSettings{",", "."};
        const std::string dir = (std::filesystem::temp_directory_path() /
                                 ("ve-bench-store-" + std::to_string(::getpid())))
                                    .string();
        Servers servers(dir);
        using testsupport::Store;
        // seq_1_to_N is MariaDB's sequence table, one row per number from 1 to 110000, and each
        // column is a function of seq. For seq 7 the row is: name 'Esmalte ' plus part of an MD5,
        // und 'CX', punit 1 + 55433/97 = 572.47, qtestoque 7 - 20 = -13, excluido 'N'.
        testsupport::execSql(
            Store::Central,
            std::string("CREATE DATABASE ") + database + " CHARACTER SET utf8mb4;" +
                "CREATE TABLE " + database + ".cadprod LIKE beleza.cadprod;" + "INSERT INTO " +
                database +
                ".cadprod SELECT seq, CONCAT(ELT(1 + seq % 5, 'Batom ', 'Creme ', 'Esmalte ', "
                "'Máscara ', 'Sérum '), SUBSTR(MD5(seq), 1, 24)), ELT(1 + seq % 3, 'UN', 'CX', "
                "'FR'), ROUND(1 + (seq * 7919 % 100000) / 97, 2), ROUND(1 + (seq * 104729 % "
                "100000) / 193, 2), CAST(seq % 500 AS SIGNED) - 20, IF(seq <= " +
                std::to_string(products) + ", 'N', 'S') FROM seq_1_to_" +
                std::to_string(products + products / 10));

        store::ConnectionSettings settings = testsupport::settings(Store::Central);
        // Only the database differs from the test central's settings.
        settings.database = database;

        // The client's options and statement; its password stays in the servers' own folder.
        const std::string options = dir + "/bench-client.cnf";
        {
            // The client's file names no database, because it comes on the command line. The file
            // is kept to its owner because it holds the password.
            std::ofstream(options)
                << "[client]\nuser=root\npassword=" << settings.password
                << "\nhost=" << settings.server << "\nport=" << settings.port << "\nprotocol=tcp\n";
            std::filesystem::permissions(options, std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_write);
            std::ofstream sql(dir + "/bench.sql");
            for (const auto& line : statement)
                sql << line << "\r\n";
        }

        // Turn about, so a busy machine weighs on both alike. Ours gets a fresh connection
        // each run: both sides log in, fetch everything and go through every row.
        Figures ours, opening, walking, client;
        // Summing what the walk reads keeps the reads from being dropped as unused; the sum is
        // printed at the end.
        std::size_t checksum = 0;
        int rows = 0;
        long rssBefore = maxRssKiB(), rssPeak = 0;
        std::size_t heldBytes = 0;
        // glibc's bytes in use: allocated arena blocks plus mmapped blocks.
        const auto heap = [] {
            const auto info = mallinfo2();
            return info.uordblks + info.hblkhd;
        };
        for (int run = 0; run < runs; ++run) {
            auto start = Clock::now();
            {
                // The connection and query live in this block, so they are gone before the
                // client's turn.
                store::Connection central("Central");
                central.setSettingsSource([&] { return settings; });
                store::Query query(central, statement);
                // Taken after the query is built, so heldBytes is the heap growth during
                // readProducts, including the rows the vector holds.
                const std::size_t heapBefore = heap();
                std::vector<store::ProductRow> products;
                store::readProducts(
                    query, [&](store::ProductRow&& row) { products.push_back(std::move(row)); });
                heldBytes = heap() - heapBefore;
                // The opening time covers connecting, fetching and building every row.
                opening.ms.push_back(msSince(start));
                const auto walkStart = Clock::now();
                rows = static_cast<int>(products.size());
                for (const store::ProductRow& row : products) {
                    checksum +=
                        static_cast<std::size_t>(row.codprod.value_or(0)) + row.descricao.size() +
                        row.und.size() +
                        static_cast<std::size_t>(row.punit.value_or(0) + row.pcusto.value_or(0));
                    checksum += static_cast<std::size_t>(row.qtestoque);
                }
                walking.ms.push_back(msSince(walkStart));
                ours.ms.push_back(msSince(start));
                rssPeak = std::max(rssPeak, maxRssKiB());
            }

            start = Clock::now();
            // The client also logs in anew each run. It reads the statement from bench.sql and
            // sends its batch output to /dev/null; any non-zero status ends the bench.
            if (shell("mariadb --defaults-file='" + options + "' --batch " + database + " < '" +
                      dir + "/bench.sql' > /dev/null") != 0)
                throw std::runtime_error("the mariadb client failed");
            client.ms.push_back(msSince(start));
        }

        std::printf("qryProdutos on %d products (walk reads all six columns), %d runs each\n", rows,
                    runs);
        std::printf("  Query (connect, open, walk):    best %7.1f ms  median %7.1f ms\n",
                    ours.best(), ours.median());
        std::printf("    of which connect and open:    best %7.1f ms  median %7.1f ms\n",
                    opening.best(), opening.median());
        std::printf("    of which the walk:            best %7.1f ms  median %7.1f ms\n",
                    walking.best(), walking.median());
        std::printf("  mariadb client to /dev/null:    best %7.1f ms  median %7.1f ms\n",
                    client.best(), client.median());
        std::printf("  ratio of medians (ours/client): %.2f\n", ours.median() / client.median());
        // heldBytes and rows come from the last run.
        std::printf("  rows held: %.1f MiB of heap (%.0f bytes a row); peak RSS %ld KiB, "
                    "%ld KiB before (checksum %zu)\n",
                    heldBytes / 1048576.0, double(heldBytes) / rows, rssPeak, rssBefore, checksum);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_store: %s\n", e.what());
        return 1;
    }
}
