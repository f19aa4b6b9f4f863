#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <tests/support/TestServers.h>

#include <sys/wait.h>

// The benchmarks' two MariaDB servers on loopback, started and stopped with the test
// servers' script (VE_TESTSERVERS_SCRIPT, set by each benchmark's build).
namespace bench {

inline int shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Servers {
    std::string dir;
    explicit Servers(std::string d) : dir(std::move(d))
    {
        if (shell("bash " VE_TESTSERVERS_SCRIPT " start '" + dir + "' >/dev/null") != 0)
            throw std::runtime_error("the test servers did not start");
        ::setenv("VE_TEST_SERVERS_DIR", dir.c_str(), 1);
    }
    ~Servers() { shell("bash " VE_TESTSERVERS_SCRIPT " stop '" + dir + "' >/dev/null"); }
    Servers(const Servers&) = delete;
    Servers& operator=(const Servers&) = delete;
};

// Both stores get the same `rows` products (the branch's stock rows are the same ones).
inline void fillBothStores(int rows)
{
    const std::string sql =
        "delete from cadprod;"
        "insert into cadprod select seq, concat('Produto de beleza número ', seq), 'UN',"
        " 10 + seq mod 97 + 0.99, 5 + seq mod 89 + 0.49, cast(seq mod 50 as signed) - 5, 'N' from "
        "seq_1_to_" +
        std::to_string(rows);
    testsupport::execSql(testsupport::Store::Central, sql);
    testsupport::execSql(testsupport::Store::Branch, sql);
}

} // namespace bench
