#include "RefreshJob.h"

#include <store/DatabaseError.h>
#include <store/ServerValue.h>
#include <store/StockRows.h>
#include <store/StoreSettings.h>

#include <QMetaObject>
#include <QScopedValueRollback>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace refresh {

namespace {

// Copy loops look at the cancel flag this often (rows).
constexpr int kCancelCheckRows = 1024;

// Whether the error is one of type E.
template <class E> bool isA(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isCancel(const std::exception_ptr& error)
{
    return isA<store::Cancelled>(error);
}

bool isValueError(const std::exception_ptr& error)
{
    return isA<store::ValueError>(error);
}

std::string messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

// The texts of the refresh's own rules.
std::string combinedQuantityOutOfRange(std::int32_t codprod, std::int32_t central,
                                       std::int32_t branch)
{
    return "Quantidade em estoque somada fora do limite no produto " + std::to_string(codprod) +
           ": " + std::to_string(central) + " da loja central e " + std::to_string(branch) +
           " da filial";
}

// Which store an error came from and where it is, for a line of its own.
std::string centralStoreAt(const std::string& section, const std::string& address)
{
    return "Loja central (" + section + ") em " + address;
}

// The section's settings as read now, or the error reading them gave, for a connect to come;
// `address`, when given, gets the store's "server:port", or nothing.
std::function<store::ConnectionSettings()>
settingsOnce(const std::string& path, const std::string& section, std::string* address = nullptr)
{
    try {
        store::ConnectionSettings settings = store::loadConnectionSettings(path, section);
        if (address)
            *address = settings.server + ":" + std::to_string(settings.port);
        return [settings = std::move(settings)] { return settings; };
    } catch (...) {
        return [error = std::current_exception()]() -> store::ConnectionSettings {
            std::rethrow_exception(error);
        };
    }
}

stock::StockRow stockRow(store::ProductRow&& product)
{
    stock::StockRow row;
    row.codprod = product.codprod;
    product.descricao.resize(
        stock::firstCharacters(product.descricao, stock::kDescricaoSize).size());
    row.descricao = std::move(product.descricao);
    product.und.resize(stock::firstCharacters(product.und, stock::kUndSize).size());
    row.und = std::move(product.und);
    row.custo = product.pcusto;
    row.preco = product.punit;
    row.qt1 = product.qtestoque;
    return row;
}

} // namespace

// What a run's two threads share with each other and hand to the UI thread, under `mutex`.
struct RefreshJob::Run {
    enum class Branch { Pending, Read, Unreachable, Failed };

    quint64 token = 0;
    int expected = 0; // rows the gauge measures against until the last has come
    bool makeGridKeys = false;

    std::mutex mutex;
    std::condition_variable branchSettled;
    Branch branch = Branch::Pending;
    int branchRows = -1;
    std::unordered_map<std::int32_t, std::int32_t> branchStock; // code -> quantity

    std::optional<std::pair<int, int>> progress; // done, total; not yet delivered
    bool branchOver = false;
    bool centralOver = false;
    std::exception_ptr branchError;
    std::exception_ptr centralError;
    std::shared_ptr<StockResult> result;

    Branch waitForBranch()
    {
        std::unique_lock lock(mutex);
        branchSettled.wait(lock, [this] { return branch != Branch::Pending; });
        return branch;
    }
};

RefreshJob::RefreshJob(std::string settingsPath, QObject* parent)
    : QObject(parent), m_stores(std::move(settingsPath))
{
    store::initClientLibrary();
}

RefreshJob::~RefreshJob()
{
    m_branchReader.cancel();
    m_centralReader.cancel();
    m_branchReader.wait();
    m_centralReader.wait();
}

quint64 RefreshJob::start()
{
    // A click on "Atualizar" while a run is under way: that run goes on, alone.
    if (m_run)
        return 0;
    // A damaged settings file is said by itself, before any store is tried.
    store::checkSettingsFile(m_stores.settingsPath());
    // Each store's section is read here, so the store threads never run Qt's file and time
    // code at once; a bad [Voradive] still fails the branch's connect alone.
    m_centralAddress.clear();
    m_failedStore.clear();
    m_stores.Central.setSettingsSource(
        settingsOnce(m_stores.settingsPath(), m_stores.Central.name(), &m_centralAddress));
    m_stores.Voradive.setSettingsSource(
        settingsOnce(m_stores.settingsPath(), m_stores.Voradive.name()));

    // Threads of a run that is over have ended by now; this only collects them.
    m_branchReader.wait();
    m_centralReader.wait();
    auto run = std::make_shared<Run>();
    run->token = ++m_lastToken;
    run->expected = m_lastCount;
    run->makeGridKeys = m_makeGridKeys;
    m_run = run;
    m_cancelled = false;
    m_branchHeard = false;

    // Both statements go out together.
    m_branchReader.start([this, run] { readBranch(*run); },
                         [this, run](std::exception_ptr error) {
                             const bool failed = error && isValueError(error);
                             {
                                 std::lock_guard lock(run->mutex);
                                 run->branch = !error   ? Run::Branch::Read
                                               : failed ? Run::Branch::Failed
                                                        : Run::Branch::Unreachable;
                                 run->branchOver = true;
                                 run->branchError = std::move(error);
                             }
                             run->branchSettled.notify_all();
                             // Rows that broke the run leave nothing for the products to do.
                             if (failed)
                                 m_stores.Central.cancel();
                             wake();
                         });
    m_centralReader.start([this, run] { readProducts(*run); },
                          [this, run](std::exception_ptr error) {
                              {
                                  std::lock_guard lock(run->mutex);
                                  run->centralOver = true;
                                  run->centralError = std::move(error);
                              }
                              wake();
                          });
    return run->token;
}

void RefreshJob::cancel()
{
    if (!m_run)
        return;
    m_cancelled = true;
    m_branchReader.cancel();
    m_centralReader.cancel();
}

// On the branch's thread.
void RefreshJob::readBranch(Run& run)
{
    std::unordered_map<std::int32_t, std::int32_t> stock;
    int rows = 0;
    store::readBranch(m_stores.qryVoradive, [&](store::BranchRow&& row) {
        if (++rows % kCancelCheckRows == 0 && m_branchReader.cancelRequested())
            throw store::Cancelled();
        // A code listed twice: its first row counts.
        if (row.codprod)
            stock.try_emplace(*row.codprod, row.qtestoque);
    });
    std::lock_guard lock(run.mutex);
    run.branchStock = std::move(stock);
    run.branchRows = rows;
}

namespace {

// Tells the gauge how far the product rows have come, at most every kProgressInterval.
// While rows still arrive their number is unknown: the expected count stands in for it, and
// the gauge stops short of full until the last row is in.
class ProgressReport {
public:
    using Post = std::function<void(int done, int total)>;
    ProgressReport(Post post, int expected) : m_post(std::move(post)), m_total(expected) {}
    ~ProgressReport()
    {
        // Where it stopped, however it ends.
        if (m_total > 0 && m_done != m_sent)
            send();
    }
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    // True now and then: the time to look at the clock, or at what else may be known.
    bool set(int done)
    {
        if (m_total > 0)
            m_done = std::min(done, m_total - 1);
        if (++m_uncounted < kRowsBetweenClockReads)
            return false;
        m_uncounted = 0;
        const auto now = std::chrono::steady_clock::now();
        if (m_total > 0 && now - m_lastSent >= RefreshJob::kProgressInterval)
            send();
        return true;
    }
    void expect(int total)
    {
        if (m_total <= 0)
            m_total = total;
    }
    bool expecting() const { return m_total > 0; }
    void complete(int total)
    {
        m_total = total;
        m_done = total;
        send();
    }

private:
    void send()
    {
        m_post(m_done, m_total);
        m_sent = m_done;
        m_lastSent = std::chrono::steady_clock::now();
    }

    static constexpr int kRowsBetweenClockReads = 64;
    Post m_post;
    int m_total;
    int m_uncounted = 0;
    int m_done = 0;
    int m_sent = -1;
    std::chrono::steady_clock::time_point m_lastSent;
};

} // namespace

// On the central store's thread: the products as they arrive, then, once the branch is
// settled, its quantities, the calculation rule and the totals.
void RefreshJob::readProducts(Run& run)
{
    ProgressReport progress(
        [this, &run](int done, int total) {
            {
                std::lock_guard lock(run.mutex);
                run.progress = {done, total};
            }
            wake();
        },
        run.expected);
    const auto branchRows = [&run] {
        std::lock_guard lock(run.mutex);
        return run.branchRows;
    };
    auto result = std::make_shared<StockResult>();
    std::vector<stock::StockRow>& rows = result->rows;
    rows.reserve(static_cast<std::size_t>(run.expected));
    // The grid's keys are made as the rows arrive, while the thread would wait for the next
    // ones; made after the last, they held the window's refresh back.
    std::optional<GridKeys> keys;
    if (run.makeGridKeys) {
        keys.emplace();
        keys->reserve(rows.capacity());
    }
    try {
        store::readProducts(m_stores.qryProdutos, [&](store::ProductRow&& product) {
            const int count = static_cast<int>(rows.size()) + 1;
            if (count % kCancelCheckRows == 0 && m_centralReader.cancelRequested())
                throw store::Cancelled();
            if (progress.set(count) && !progress.expecting()) {
                if (const int expected = branchRows(); expected >= 0)
                    progress.expect(expected);
            }
            // A product without a code cannot be looked up in the branch.
            if (!product.codprod && run.waitForBranch() == Run::Branch::Read)
                throw store::ValueError("Invalid value for field 'codprod'");
            rows.push_back(stockRow(std::move(product)));
            if (keys)
                keys->add(rows.back());
        });
    } catch (const store::ValueError&) {
        progress.set(static_cast<int>(rows.size()) + 1); // the row that failed
        throw;
    }

    const Run::Branch branch = run.waitForBranch();
    if (branch == Run::Branch::Failed)
        throw store::Cancelled();
    result->branchRead = branch == Run::Branch::Read;
    std::unordered_map<std::int32_t, std::int32_t> branchStock;
    {
        std::lock_guard lock(run.mutex);
        branchStock.swap(run.branchStock);
    }
    std::exception_ptr totalError;
    for (stock::StockRow& row : rows) {
        // A product the branch lacks has no branch quantity, not some other product's.
        if (result->branchRead && row.codprod) {
            if (const auto found = branchStock.find(*row.codprod); found != branchStock.end()) {
                // Each store's quantity fits a 32-bit figure; their sum must as well.
                const std::int64_t sum = std::int64_t{row.qt1} + found->second;
                if (sum < std::numeric_limits<std::int32_t>::min() ||
                    sum > std::numeric_limits<std::int32_t>::max())
                    throw store::ValueError(
                        combinedQuantityOutOfRange(*row.codprod, row.qt1, found->second));
                row.qt2 = found->second;
            }
        }
        stock::memEstoqueCalcFields(row);
        // A sum that no longer fits is said once every row is in.
        if (!totalError) {
            try {
                result->totalCusto.add(row.vlEstPrecoCusuto);
                result->totalVenda.add(row.vlEstPrecoVenda);
            } catch (...) {
                totalError = std::current_exception();
            }
        }
    }
    if (totalError) {
        progress.complete(static_cast<int>(rows.size()));
        std::rethrow_exception(totalError);
    }
    result->gridKeys = std::move(keys);
    progress.complete(static_cast<int>(rows.size()));
    std::lock_guard lock(run.mutex);
    run.result = std::move(result);
}

// Any thread: the job's thread looks at what the run has handed over. The data goes under
// the run's mutex; the queued call carries nothing, so no memory of ours crosses inside Qt.
void RefreshJob::wake()
{
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void RefreshJob::deliver()
{
    // A word from a run that is over belongs to no one; and while the branch's warning is
    // up, the outcome waits for it.
    if (!m_run || m_inWarning)
        return;
    const std::shared_ptr<Run> run = m_run;
    const quint64 token = run->token;
    std::optional<std::pair<int, int>> progressNow;
    bool branchOver, centralOver;
    std::exception_ptr branchError, centralError;
    std::shared_ptr<StockResult> result;
    {
        std::lock_guard lock(run->mutex);
        progressNow = std::exchange(run->progress, std::nullopt);
        branchOver = run->branchOver;
        centralOver = run->centralOver;
        branchError = run->branchError;
        centralError = run->centralError;
        result = run->result;
    }
    if (progressNow)
        emit progress(token, progressNow->first, progressNow->second);
    const bool branchRowsFailed = branchError && isValueError(branchError);
    std::string branchReason;
    if (branchOver && branchError && !branchRowsFailed && !isCancel(branchError))
        branchReason = messageOf(branchError);
    if (branchOver && !m_branchHeard) {
        m_branchHeard = true;
        // Without the branch the central stock is still worth showing: warn and go on.
        if (branchError && !branchRowsFailed && !isCancel(branchError) && !m_cancelled) {
            {
                QScopedValueRollback inWarning(m_inWarning, true);
                emit branchMissing(token, QString::fromStdString(branchReason));
            }
            deliver(); // whatever came meanwhile
            return;
        }
    }
    if (!(branchOver && centralOver))
        return;

    m_run.reset();
    if (m_cancelled) {
        emit failed(token, std::make_exception_ptr(store::Cancelled()));
        return;
    }
    if (branchRowsFailed) {
        emit failed(token, branchError);
        return;
    }
    if (centralError) {
        // The central store's own error: which store it was, and where, for whoever asks.
        if (isA<store::DatabaseError>(centralError))
            m_failedStore = centralStoreAt(m_stores.Central.name(), m_centralAddress);
        emit failed(token, centralError);
        return;
    }
    m_lastCount = static_cast<int>(result->rows.size());
    result->branchMissingReason = branchReason;
    result->refreshedAt = QDateTime::currentDateTime();
    emit finished(token, std::move(result));
}

} // namespace refresh
