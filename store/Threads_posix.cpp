/*
 * Blocks the stop signals and SIGPIPE for the calling thread only, leaving other threads' masks as
 * they are; runDetached hands its work to a detached std::thread.
 */
#include "Threads.h"

#include <csignal>
#include <initializer_list>
#include <thread>

#include <pthread.h>

namespace store {

void keepStopSignalsOffThisThread()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&blocked, signal);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

void runDetached(std::function<void()> work)
{
    std::thread(std::move(work)).detach();
}

} // namespace store
