#include "StockRefresh.h"

#include "RefreshTexts.h"

#include <stock/NumberFormat.h>
#include <stock/StockTotal.h>
#include <store/DatabaseError.h>
#include <store/StoreSettings.h>

#include <QEventLoop>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace refresh {

namespace {

// Copy loops look at the cancel flag this often (rows).
constexpr int kCancelCheckRows = 1024;

// Drops a row left half-built when an error ends a copy loop, so it can never be stored.
class NoHalfBuiltRow {
public:
    explicit NoHalfBuiltRow(stock::MemTable& table) : m_table(table) {}
    ~NoHalfBuiltRow()
    {
        if (m_table.isAppending())
            m_table.cancel();
    }
    NoHalfBuiltRow(const NoHalfBuiltRow&) = delete;
    NoHalfBuiltRow& operator=(const NoHalfBuiltRow&) = delete;

private:
    stock::MemTable& m_table;
};

// Tells the gauge how far the product copy has come, at most every kProgressInterval. While
// rows still arrive their number is unknown: the last run's count stands in for it (on a
// first run, the branch's), and the gauge stops short of full until the last row is in.
class ProgressReport {
public:
    ProgressReport(RunInbox& inbox, std::uint64_t token, int expected)
        : m_inbox(inbox), m_token(token), m_total(expected)
    {
    }
    ~ProgressReport()
    {
        // Where it stopped, however it ends.
        if (m_total > 0 && m_done != m_sent)
            send();
    }
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    void set(int done)
    {
        if (m_total <= 0)
            return;
        m_done = std::min(done, m_total - 1);
        // The clock is read now and then, not for each of a hundred thousand rows.
        if (++m_uncounted < kRowsBetweenClockReads)
            return;
        m_uncounted = 0;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastSent >= StockRefresh::kProgressInterval)
            send();
    }

    void expect(int total)
    {
        if (m_total <= 0)
            m_total = total;
    }

    // All rows are in: the gauge's range becomes their number.
    void complete(int total)
    {
        m_total = total;
        m_done = total;
        send();
    }

private:
    void send()
    {
        m_inbox.post({.token = m_token,
                      .kind = RunMessage::Kind::Progress,
                      .done = m_done,
                      .total = m_total});
        m_sent = m_done;
        m_lastSent = std::chrono::steady_clock::now();
    }

    static constexpr int kRowsBetweenClockReads = 64;

    RunInbox& m_inbox;
    std::uint64_t m_token;
    int m_total;
    int m_uncounted = 0;
    int m_done = 0;
    int m_sent = -1;
    std::chrono::steady_clock::time_point m_lastSent;
};

// A store quantity brought to a whole number, halves to even. One outside the 32-bit range
// would wrap into a wrong stock figure, so it stops the run instead.
std::int32_t roundedQuantity(const store::QueryColumn& quantity, std::string_view codprod,
                             const char* storeName)
{
    const double value = quantity.asFloat();
    const double rounded = std::nearbyint(value);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        throw std::runtime_error(
            texts::quantityOutOfRange(storeName, std::string(codprod), quantity.asString()));
    }
    return static_cast<std::int32_t>(rounded);
}

// The combined quantity is a 32-bit figure as well: a sum beyond it would wrap just the same.
void checkCombinedQuantity(std::int32_t central, std::int32_t branch, std::string_view codprod)
{
    const std::int64_t sum = std::int64_t{central} + branch;
    if (sum < std::numeric_limits<std::int32_t>::min() ||
        sum > std::numeric_limits<std::int32_t>::max()) {
        throw std::runtime_error(texts::combinedQuantityOutOfRange(
            std::string(codprod), std::to_string(central), std::to_string(branch)));
    }
}

// What the field would take from the column's text, without making the text where a
// DECIMAL's digits give the same value.
void copyNumber(const store::QueryColumn& column, stock::FloatField& field)
{
    if (const std::optional<double> value = column.decimalValue())
        field.setAsFloat(*value);
    else
        field.setAsString(column.asString());
}

// Whether `error` is an Error: store::Cancelled, say, or a store::DatabaseError (an error the
// store itself gave: a connect, a login, a statement or its rows that failed).
template <class Error> bool holds(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error&) {
        return true;
    } catch (...) {
        return false;
    }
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

} // namespace

StockRefresh::StockRefresh(store::StockData& data, StockWindow& window)
    : m_data(data), m_window(window), m_branchReader(data.qryVoradive),
      m_centralReader(data.qryProdutos)
{
    store::initClientLibrary();
    QObject::connect(&m_inbox, &RunInbox::arrived, &m_inbox,
                     [this](const RunMessage& message) { handle(message); });
}

StockRefresh::~StockRefresh()
{
    // Only reached with no run on the stack; the readers' own destructors end stray threads.
    m_branchReader.cancel();
    m_centralReader.cancel();
}

bool StockRefresh::Button1Click()
{
    // A click on "Atualizar" can arrive while a run waits; a nested run would list every
    // product twice.
    if (m_running)
        return false;
    QScopedValueRollback running(m_running, true);
    m_cancelled = false;
    m_failedStore.clear();

    // A damaged settings file is said by itself, before any store is tried.
    store::checkSettingsFile(m_data.settingsPath());
    // Each store's section is read here, so the store threads never run Qt's file and time
    // code at once; a bad [Voradive] still fails the branch's connect alone.
    std::string centralAddress;
    m_data.Central.setSettingsSource(
        settingsOnce(m_data.settingsPath(), m_data.Central.name(), &centralAddress));
    m_data.Voradive.setSettingsSource(settingsOnce(m_data.settingsPath(), m_data.Voradive.name()));

    // Nothing of this run has come yet: the last run's full bar would claim it had.
    m_window.setGaugeVisible(true);
    m_window.setGaugeProgress(0);
    // A run that fails or is cancelled shows nothing it read, so the gauge claims nothing
    // either: it ends empty, not where the run stopped.
    struct EmptyGaugeUnlessDone {
        StockWindow& window;
        bool done = false;
        ~EmptyGaugeUnlessDone()
        {
            if (!done)
                window.setGaugeProgress(0);
        }
    } emptyGauge{m_window};
    m_data.memEstoque.open();
    m_data.memVoradive.open();
    for (stock::MemTable* table : {&m_next.memEstoque, &m_next.memVoradive}) {
        table->open();
        table->emptyDataSet();
    }
    m_branchOutcome = BranchOutcome::Pending;
    m_branchCopyStarted = false;
    m_run = Run{};
    m_run.token = ++m_lastToken;
    const std::uint64_t token = m_run.token;

    // Both statements go out together. Whatever ends this function, both threads are over
    // by then: the tables and queries they use belong to the window.
    struct EndReads {
        StockRefresh& refresh;
        ~EndReads() { refresh.endReads(); }
    } endReads{*this};

    const auto branchDone = [this, token](std::exception_ptr error) {
        if (!error)
            settleBranch(BranchOutcome::Read);
        else if (m_branchCopyStarted)
            settleBranch(BranchOutcome::Failed);
        else
            settleBranch(BranchOutcome::Unreachable);
        const bool rowsFailed = error && m_branchCopyStarted;
        m_inbox.post({.token = token,
                      .kind = RunMessage::Kind::BranchDone,
                      .error = std::move(error),
                      .rowsFailed = rowsFailed});
    };
    const auto centralDone = [this, token](std::exception_ptr error) {
        m_productCopy.reset(); // its last word on the gauge goes first
        m_inbox.post(
            {.token = token, .kind = RunMessage::Kind::CentralDone, .error = std::move(error)});
    };
    // Each is marked running once started, not before: a read that could not start reports
    // nothing, and what a started one reports is heard only once this thread waits.
    m_branchReader.start([this](store::Query& query) { copyBranchRows(query); }, branchDone);
    m_run.branchOver = false;
    m_productCopy = std::make_unique<ProductCopy>(m_inbox, token, m_productCountHint);
    m_centralReader.start([this](store::Query& query) { finishProducts(query); }, centralDone,
                          [this](int) { productRowsArrived(m_data.qryProdutos); });
    m_run.centralOver = false;

    // Without the branch the central stock is still worth showing: warn and go on. The
    // warning comes before any product row shows, and a central error after it.
    waitUntil([this] { return m_run.branchOver || m_cancelled; });
    if (!m_cancelled && m_run.branchError && !m_run.branchCopyFailed &&
        !holds<store::Cancelled>(m_run.branchError)) {
        m_window.showWarning(texts::kBranchWarning, texts::kBranchWarningCaption,
                             messageOf(m_run.branchError));
    }
    waitUntil([this] { return m_run.branchOver && m_run.centralOver; });

    if (m_cancelled)
        return true;
    if (m_run.branchCopyFailed)
        std::rethrow_exception(m_run.branchError);
    if (m_run.centralError) {
        if (holds<store::Cancelled>(m_run.centralError)) {
            m_cancelled = true;
            return true;
        }
        // The central store's own error: which store it was, and where, for whoever asks.
        if (holds<store::DatabaseError>(m_run.centralError))
            m_failedStore =
                texts::storeAt(texts::kCentralStoreTitle, m_data.Central.name(), centralAddress);
        std::rethrow_exception(m_run.centralError);
    }

    // All at once: the rows, then the totals that belong to them.
    m_data.memVoradive.takeRows(m_next.memVoradive);
    m_data.memEstoque.takeRows(m_next.memEstoque);
    m_window.setLabel3Caption(m_nextLabel3);
    m_window.setLabel4Caption(m_nextLabel4);
    emptyGauge.done = true;
    return true;
}

void StockRefresh::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    m_branchReader.cancel();
    m_centralReader.cancel();
    if (m_waiting)
        m_waiting->quit();
}

void StockRefresh::endReads()
{
    if (!(m_run.branchOver && m_run.centralOver)) {
        m_branchReader.cancel();
        m_centralReader.cancel();
        waitUntil([this] { return m_run.branchOver && m_run.centralOver; });
    }
    m_branchReader.wait();
    m_centralReader.wait();
}

void StockRefresh::waitUntil(const std::function<bool()>& condition)
{
    while (!condition()) {
        QEventLoop loop;
        QScopedValueRollback waiting(m_waiting, &loop);
        loop.exec();
    }
}

void StockRefresh::handle(const RunMessage& message)
{
    // A late word from a run that is over belongs to no one.
    if (message.token != m_run.token)
        return;
    switch (message.kind) {
    case RunMessage::Kind::Progress:
        m_window.setGaugeMaxValue(message.total);
        m_window.setGaugeProgress(message.done);
        return;
    case RunMessage::Kind::BranchDone:
        m_run.branchOver = true;
        m_run.branchError = message.error;
        m_run.branchCopyFailed = message.rowsFailed;
        break;
    case RunMessage::Kind::CentralDone:
        m_run.centralOver = true;
        m_run.centralError = message.error;
        break;
    }
    if (m_waiting)
        m_waiting->quit();
}

void StockRefresh::settleBranch(BranchOutcome outcome)
{
    {
        std::lock_guard lock(m_branchMutex);
        m_branchOutcome = outcome;
    }
    m_branchSettled.notify_all();
}

std::optional<bool> StockRefresh::branchOutcome(bool wait)
{
    std::unique_lock lock(m_branchMutex);
    if (wait)
        m_branchSettled.wait(lock, [this] { return m_branchOutcome != BranchOutcome::Pending; });
    switch (m_branchOutcome) {
    case BranchOutcome::Pending:
        return std::nullopt;
    case BranchOutcome::Failed:
        // A branch whose rows broke the run leaves nothing for the products to do.
        throw store::Cancelled();
    case BranchOutcome::Read:
        return true;
    case BranchOutcome::Unreachable:
        break;
    }
    return false;
}

void StockRefresh::copyBranchRows(store::Query& query)
{
    m_branchCopyStarted = true;
    const store::QueryColumn& codprod = query.fieldByName("codprod");
    const store::QueryColumn& qtestoque = query.fieldByName("qtestoque");
    stock::MemTable& table = m_next.memVoradive;
    table.reserve(query.recordCount());
    NoHalfBuiltRow noHalfBuiltRow(table);
    std::string codeText; // room for a text the query must make
    for (int row = 1; !query.eof(); ++row) {
        if (row % kCancelCheckRows == 0 && m_branchReader.cancelRequested())
            throw store::Cancelled();
        const std::string_view code = codprod.asString(codeText);
        table.append();
        m_next.memVoradivecodprod.setAsString(code);
        m_next.memVoradiveestoque.setAsInteger(
            roundedQuantity(qtestoque, code, texts::kBranchStore));
        table.post();
        query.next();
    }
    // While the central server still sorts: the product copy looks codes up from its first row.
    table.indexKey("codprod");
}

// The central thread's part of a run. Product rows are copied into the run's stock table
// as they arrive, once the branch rows are there to look codes up in; rows that come before
// that wait in the query.
struct StockRefresh::ProductCopy {
    ProductCopy(RunInbox& inbox, std::uint64_t token, int expected)
        : progress(inbox, token, expected)
    {
    }
    ProgressReport progress;
    int copied = 0;
    bool branchKnown = false;
    bool branchRead = false;
    const store::QueryColumn* codprod = nullptr;
    const store::QueryColumn* descricao = nullptr;
    const store::QueryColumn* und = nullptr;
    const store::QueryColumn* pcusto = nullptr;
    const store::QueryColumn* punit = nullptr;
    const store::QueryColumn* qtestoque = nullptr;
    std::string codeText, text; // room for texts the query must make
    // Summed as rows are copied; a sum that no longer fits is said once every row is in,
    // as a fault in a later row is said first.
    stock::StockTotal totalCusto, totalVenda;
    std::exception_ptr totalError;
};

void StockRefresh::productRowsArrived(store::Query& query)
{
    ProductCopy& copy = *m_productCopy;
    if (!copy.branchKnown) {
        const std::optional<bool> branchRead = branchOutcome(false);
        if (!branchRead)
            return;
        copy.branchKnown = true;
        copy.branchRead = *branchRead;
        // The branch lists much the same products: room for as many, so the table need not
        // regrow while it fills.
        const int branchRows = m_next.memVoradive.recordCount();
        m_next.memEstoque.reserve(std::max(m_productCountHint, branchRows));
        copy.progress.expect(branchRows);
    }
    copyProductRows(query);
}

void StockRefresh::finishProducts(store::Query& query)
{
    ProductCopy& copy = *m_productCopy;
    if (!copy.branchKnown) {
        copy.branchRead = *branchOutcome(true);
        copy.branchKnown = true;
    }
    copyProductRows(query);
    copy.progress.complete(copy.copied);
    m_productCountHint = copy.copied;
    if (copy.totalError)
        std::rethrow_exception(copy.totalError);
    m_nextLabel3 = copy.totalCusto.text();
    m_nextLabel4 = copy.totalVenda.text();
}

// Copies the rows the query holds, then lets them go.
void StockRefresh::copyProductRows(store::Query& query)
{
    ProductCopy& copy = *m_productCopy;
    const int held = query.recordCount();
    if (held == 0)
        return;
    if (!copy.codprod) {
        copy.codprod = &query.fieldByName("codprod");
        copy.descricao = &query.fieldByName("descricao");
        copy.und = &query.fieldByName("und");
        copy.pcusto = &query.fieldByName("pcusto");
        copy.punit = &query.fieldByName("punit");
        copy.qtestoque = &query.fieldByName("qtestoque");
    }
    stock::MemTable& table = m_next.memEstoque;
    stock::MemTable& branch = m_next.memVoradive;
    NoHalfBuiltRow noHalfBuiltRow(table);
    for (int row = 0; row < held; ++row) {
        if ((copy.copied + 1) % kCancelCheckRows == 0 && m_centralReader.cancelRequested())
            throw store::Cancelled();
        copy.progress.set(copy.copied + 1);
        query.moveTo(row);
        const std::string_view code = copy.codprod->asString(copy.codeText);
        table.append();
        m_next.memEstoquecodprod.setAsString(code);
        m_next.memEstoquedescricao.setAsString(copy.descricao->asString(copy.text));
        m_next.memEstoqueund.setAsString(copy.und->asString(copy.text));
        copyNumber(*copy.pcusto, m_next.memEstoquecusto);
        copyNumber(*copy.punit, m_next.memEstoquepreco);
        const std::int32_t central = roundedQuantity(*copy.qtestoque, code, texts::kCentralStore);
        m_next.memEstoqueqt1.setAsInteger(central);
        // A product the branch lacks has no branch quantity, not some other product's.
        if (copy.branchRead && branch.locate("codprod", code)) {
            // The branch quantity as it stands; an integer's text read back is the integer.
            if (m_next.memVoradiveestoque.isNull()) {
                m_next.memEstoqueqt2.clear();
            } else {
                const std::int32_t branchQuantity = m_next.memVoradiveestoque.asInteger();
                checkCombinedQuantity(central, branchQuantity, code);
                m_next.memEstoqueqt2.setAsInteger(branchQuantity);
            }
        }
        table.post();
        if (!copy.totalError) {
            const int stored = table.recordCount() - 1;
            try {
                copy.totalCusto.add(
                    table.floatAt(stored, m_next.memEstoquevlEstPrecoCusuto.index()));
                copy.totalVenda.add(
                    table.floatAt(stored, m_next.memEstoquevlEstPrecoVenda.index()));
            } catch (...) {
                copy.totalError = std::current_exception();
            }
        }
        ++copy.copied;
    }
    query.releaseRows();
}

} // namespace refresh
