#include "StockRefresh.h"

#include <stock/NumberFormat.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace refresh {

namespace {

const char* const kBranchWarning = "Não posso conectar em Voradive";
const char* const kBranchWarningCaption = "Atenção";

// Suspends the grid's display of a table for a scope, so no error can leave it frozen.
class ControlsDisabled {
public:
    explicit ControlsDisabled(stock::MemTable& table) : m_table(&table) { table.disableControls(); }
    ~ControlsDisabled() { release(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;
    void release()
    {
        if (m_table) {
            m_table->enableControls();
            m_table = nullptr;
        }
    }

private:
    stock::MemTable* m_table;
};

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

class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& m_flag;
};

// A store quantity brought to a whole number, halves to even. One outside the 32-bit range
// would wrap into a wrong stock figure, so it stops the run instead.
std::int32_t roundedQuantity(const store::QueryColumn& quantity, const std::string& codprod)
{
    const double value = quantity.asFloat();
    const double rounded = std::nearbyint(value);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        throw std::runtime_error("Quantidade em estoque fora do limite no produto " + codprod +
                                 ": " + quantity.asString());
    }
    return static_cast<std::int32_t>(rounded);
}

// Adds a positive row value to a total counted in ten-thousandths, rounding the sum to the
// nearest integer with halves to even (the default rounding mode).
void addToTotal(std::int64_t& total, double value)
{
    if (!(value > 0))
        return;
    const long double sum =
        static_cast<long double>(total) + static_cast<long double>(value) * 10000.0L;
    // 2^63 as a bound; a sum this large cannot be counted.
    if (!(sum < 9223372036854775808.0L))
        throw std::runtime_error("Total de estoque grande demais para ser somado");
    total = std::llrint(sum);
}

std::string formatTotal(std::int64_t total)
{
    return stock::formatMoney(static_cast<long double>(total) / 10000.0L);
}

} // namespace

StockRefresh::StockRefresh(store::StockData& data, StockWindow& window)
    : m_data(data), m_window(window)
{
}

bool StockRefresh::Button1Click()
{
    // The run pumps events, so a click on "Atualizar" can arrive inside it; a nested run
    // would list every product twice.
    if (m_running)
        return false;
    RunningFlag running(m_running);
    m_lastPump = std::chrono::steady_clock::now();

    m_window.setGaugeVisible(true);
    m_data.memEstoque.open();
    m_data.memVoradive.open();
    m_data.memEstoque.emptyDataSet();
    m_data.memVoradive.emptyDataSet();

    readBranch();
    copyBranchRows();
    copyProductRows();
    return true;
}

void StockRefresh::readBranch()
{
    // Without the branch the central stock is still worth showing: warn and go on.
    try {
        if (m_data.qryVoradive.active())
            m_data.qryVoradive.refresh();
        else
            m_data.qryVoradive.open();
        m_data.qryVoradive.first();
    } catch (...) {
        m_window.messageBox(kBranchWarning, kBranchWarningCaption, MB_OK | MB_ICONEXCLAMATION);
    }
}

void StockRefresh::copyBranchRows()
{
    store::Query& query = m_data.qryVoradive;
    if (!query.active())
        return;
    const store::QueryColumn& codprod = query.fieldByName("codprod");
    const store::QueryColumn& qtestoque = query.fieldByName("qtestoque");
    m_data.memVoradive.reserve(query.recordCount());
    NoHalfBuiltRow noHalfBuiltRow(m_data.memVoradive);
    while (!query.eof()) {
        const std::string code = codprod.asString();
        m_data.memVoradive.append();
        m_data.memVoradivecodprod.setAsString(code);
        m_data.memVoradiveestoque.setAsInteger(roundedQuantity(qtestoque, code));
        m_data.memVoradive.post();
        query.next();
        pumpEvents();
    }
}

void StockRefresh::copyProductRows()
{
    store::Query& query = m_data.qryProdutos;
    if (query.active())
        query.refresh();
    else
        query.open();
    m_window.setGaugeMaxValue(query.recordCount());
    query.first();

    const store::QueryColumn& codprod = query.fieldByName("codprod");
    const store::QueryColumn& descricao = query.fieldByName("descricao");
    const store::QueryColumn& und = query.fieldByName("und");
    const store::QueryColumn& pcusto = query.fieldByName("pcusto");
    const store::QueryColumn& punit = query.fieldByName("punit");
    const store::QueryColumn& qtestoque = query.fieldByName("qtestoque");

    stock::MemTable& table = m_data.memEstoque;
    table.reserve(query.recordCount());
    ControlsDisabled display(table);
    NoHalfBuiltRow noHalfBuiltRow(table);
    while (!query.eof()) {
        const std::string code = codprod.asString();
        table.append();
        m_data.memEstoquecodprod.setAsString(code);
        m_data.memEstoquedescricao.setAsString(descricao.asString());
        m_data.memEstoqueund.setAsString(und.asString());
        m_data.memEstoquecusto.setAsString(pcusto.asString());
        m_data.memEstoquepreco.setAsString(punit.asString());
        m_data.memEstoqueqt1.setAsInteger(roundedQuantity(qtestoque, code));
        // A product the branch lacks has no branch quantity, not some other product's.
        if (m_data.memVoradive.locate("codprod", code))
            m_data.memEstoqueqt2.setAsString(m_data.memVoradiveestoque.asString());
        table.post();
        query.next();
        m_window.setGaugeProgress(query.recNo());
        pumpEvents();
    }

    showTotals();
    display.release();
    table.first();
}

void StockRefresh::showTotals()
{
    std::int64_t totalCusto = 0;
    std::int64_t totalVenda = 0;
    stock::MemTable& table = m_data.memEstoque;
    for (table.first(); !table.eof(); table.next()) {
        addToTotal(totalCusto, m_data.memEstoquevlEstPrecoCusuto.asFloat());
        addToTotal(totalVenda, m_data.memEstoquevlEstPrecoVenda.asFloat());
    }
    m_window.setLabel3Caption(formatTotal(totalCusto));
    m_window.setLabel4Caption(formatTotal(totalVenda));
}

void StockRefresh::pumpEvents()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastPump < m_pumpInterval)
        return;
    m_window.processMessages();
    m_lastPump = std::chrono::steady_clock::now();
}

} // namespace refresh
