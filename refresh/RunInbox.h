#pragma once

#include <QObject>

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace refresh {

// What a store thread reports about a run. `token` names the run it belongs to.
struct RunMessage {
    enum class Kind { Progress, BranchDone, CentralDone };
    std::uint64_t token = 0;
    Kind kind = Kind::Progress;
    int done = 0;                       // Progress: rows copied
    int total = 0;                      // Progress: rows to copy
    std::exception_ptr error = nullptr; // *Done: null when the read succeeded
    bool rowsFailed = false; // BranchDone: the rows broke the run, not the store that failed
};

// Carries messages from the store threads to the thread that made the inbox, where
// arrived() hands them over, in order, once its event loop runs. A mutex-guarded queue and
// an eventfd rather than a queued connection: ThreadSanitizer sees every hand-over then,
// which it cannot inside a Qt built without it.
class RunInbox : public QObject {
    Q_OBJECT
public:
    explicit RunInbox(QObject* parent = nullptr);
    ~RunInbox() override;

    void post(RunMessage message); // any thread

signals:
    void arrived(const refresh::RunMessage& message);

private:
    void deliver();

    int m_wakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::mutex m_mutex;
    std::deque<RunMessage> m_queue;
};

} // namespace refresh
