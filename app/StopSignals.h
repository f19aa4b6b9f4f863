#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace app {

// While it lives, SIGINT and SIGTERM (Ctrl+C, a kill) call `onStop` on the thread whose event
// loop runs, instead of ending the process; their usual handling comes back with the object.
class StopSignals {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Once one came: the exit status a shell gives for it (130, 143).
    std::optional<int> stopStatus() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace app
