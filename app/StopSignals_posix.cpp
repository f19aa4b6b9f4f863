/*
 * Turns SIGINT and SIGTERM into an event-loop call through a pipe. The handler stores the signal
 * number and writes a byte to the pipe. A QSocketNotifier on the read end fires on the loop's
 * thread, drains the pipe and calls onStop. The constructor saves the previous handlers and the
 * destructor puts them back before closing the pipe. The state is global because a handler reaches
 * nothing else, so one object at a time.
 */
#include "StopSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace app {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
int g_stopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int signal)
{
    g_stopSignal = signal;
    const char byte = 1;
    // The pipe is non-blocking, so a full pipe makes this write fail instead of stopping the
    // handler.
    [[maybe_unused]] const auto written = ::write(g_stopPipe[1], &byte, 1);
}

} // namespace

// The handler only writes a byte to a pipe, which the event loop hears.
struct StopSignals::Impl {
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction previousInt {};
    struct sigaction previousTerm {};
};

StopSignals::StopSignals(std::function<void()> onStop) : d(std::make_unique<Impl>())
{
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("pipe2");
    g_stopSignal = 0;
    d->notifier = std::make_unique<QSocketNotifier>(g_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, [onStop] {
        char bytes[16];
        // Reads until empty, so several signals give one onStop call per activation.
        while (::read(g_stopPipe[0], bytes, sizeof bytes) > 0) {
        }
        onStop();
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &d->previousInt);
    sigaction(SIGTERM, &action, &d->previousTerm);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &d->previousInt, nullptr);
    sigaction(SIGTERM, &d->previousTerm, nullptr);
    d->notifier.reset();
    ::close(g_stopPipe[0]);
    ::close(g_stopPipe[1]);
}

std::optional<int> StopSignals::stopStatus() const
{
    if (g_stopSignal == 0)
        return std::nullopt;
    // SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    return 128 + g_stopSignal;
}

} // namespace app
