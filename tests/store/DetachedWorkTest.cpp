// The thread a name lookup runs on: nobody waits for it, and it must always run.
#include <store/Threads.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Started by several threads at once while earlier ones end, as two stores' lookups are.
// A work that never ran left its store's reader waiting for the lookup's answer forever
// (MinGW's winpthreads lost a detached std::thread now and then).
TEST(DetachedWork, EveryWorkStartedRuns)
{
    constexpr int kStarters = 3;
    constexpr int kEach = 2000;
    // Unfinished works per starter: under Wine each thread holds pipes of its own.
    constexpr int kInFlight = 20;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const auto ran = std::make_shared<std::atomic<int>>(0);
    std::vector<std::thread> starters;
    for (int s = 0; s < kStarters; ++s)
        starters.emplace_back([ran, deadline] {
            const auto mine = std::make_shared<std::atomic<int>>(0);
            for (int i = 0; i < kEach; ++i) {
                while (i - *mine >= kInFlight && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                store::runDetached([ran, mine] {
                    ++*mine;
                    ++*ran;
                });
            }
        });
    for (std::thread& starter : starters)
        starter.join();
    while (*ran < kStarters * kEach && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(*ran, kStarters * kEach);
}

} // namespace
