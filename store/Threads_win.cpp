#include "Threads.h"

#include <process.h>
#include <windows.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace store {

// Windows sends its console's Ctrl+C and close to a thread of their own (StopSignals) and
// has no broken-pipe signal: nothing reaches a store thread.
void keepStopSignalsOffThisThread() {}

namespace {

unsigned __stdcall runWork(void* work)
{
    const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
    (*owned)();
    return 0;
}

} // namespace

// Not a detached std::thread: MinGW's winpthreads (Debian 12's) now and then loses one
// started while another ends, before it runs its work, and a report then waited forever for
// its name lookup. A thread of the C runtime's own, whose handle is let go at once.
void runDetached(std::function<void()> work)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    const auto thread = _beginthreadex(nullptr, 0, runWork, owned.get(), 0, nullptr);
    if (thread == 0)
        throw std::system_error(errno, std::generic_category(), "_beginthreadex");
    owned.release();
    CloseHandle(reinterpret_cast<HANDLE>(thread));
}

} // namespace store
