#include "StopSignals.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <mutex>

#include <windows.h>

namespace app {

namespace {

std::atomic<int> g_stopStatus{0};
std::mutex g_mutex; // guards g_context and g_onStop against the handler's thread
QObject* g_context = nullptr;
std::function<void()> g_onStop;
HANDLE g_finished = nullptr; // set when the object goes: the report has ended

// Windows calls this on a thread of its own. Ctrl+C and Ctrl+Break give a shell's status
// for SIGINT; closing the console, logging off or shutting down, that for SIGTERM.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    {
        std::lock_guard lock(g_mutex);
        if (!g_context)
            return FALSE;
        int none = 0;
        g_stopStatus.compare_exchange_strong(none, interrupt ? 130 : 143);
        QMetaObject::invokeMethod(g_context, g_onStop, Qt::QueuedConnection);
    }
    // After a close the system ends the process once this returns: the report is given a
    // few seconds (the system allows five) to end with its own status first.
    if (!interrupt)
        WaitForSingleObject(g_finished, 4000);
    return TRUE;
}

} // namespace

struct StopSignals::Impl {
    QObject context; // lives on the thread that made the object, whose event loop runs
};

StopSignals::StopSignals(std::function<void()> onStop) : d(std::make_unique<Impl>())
{
    {
        std::lock_guard lock(g_mutex);
        g_stopStatus = 0;
        g_context = &d->context;
        g_onStop = std::move(onStop);
        if (!g_finished)
            g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ResetEvent(g_finished);
    }
    // A program of the window subsystem started from a console hears its Ctrl+C only once
    // attached to it; with a console of its own, or none, this fails and changes nothing.
    AttachConsole(ATTACH_PARENT_PROCESS);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    std::lock_guard lock(g_mutex);
    g_context = nullptr;
    g_onStop = nullptr;
    SetEvent(g_finished);
}

std::optional<int> StopSignals::stopStatus() const
{
    if (const int status = g_stopStatus; status != 0)
        return status;
    return std::nullopt;
}

} // namespace app
