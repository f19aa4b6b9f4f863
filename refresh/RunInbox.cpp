/*
 * Hands messages to the inbox's thread through an eventfd watched by a QSocketNotifier: post()
 * queues under the mutex and then bumps the counter, and deliver() resets the counter and drains
 * the whole queue.
 */
#include "RunInbox.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sys/eventfd.h>
#include <unistd.h>

namespace refresh {

RunInbox::RunInbox(QObject* parent) : QObject(parent)
{
    // Non-blocking, so a wake whose counter an earlier read already reset to zero cannot stall
    // deliver().
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    m_notifier = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &RunInbox::deliver);
}

RunInbox::~RunInbox()
{
    // The notifier goes before the descriptor it watches is closed.
    m_notifier.reset();
    ::close(m_wakeFd);
}

void RunInbox::post(RunMessage message)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(message));
    }
    const std::uint64_t one = 1;
    // Full counter (never at these rates) or not: the reader wakes all the same.
    [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
}

void RunInbox::deliver()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(m_wakeFd, &count, sizeof count);
    std::deque<RunMessage> messages;
    {
        std::lock_guard lock(m_mutex);
        // The swap lets arrived() handlers run without the lock; messages posted meanwhile come
        // with the next wake.
        messages.swap(m_queue);
    }
    for (const RunMessage& message : messages)
        emit arrived(message);
}

} // namespace refresh
