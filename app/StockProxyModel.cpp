/*
 * Filters and orders a StockTableModel's rows for the grid, reading values from the source's
 * current result rather than from display text. A row passes when the folded filter text occurs in
 * its code or folded search key. Text columns compare by collator keys and number columns by
 * value. Search and sort keys are built lazily and cached against the result pointer, so a new
 * result drops them at the next access. Grid rows map to table rows through mapToSource, and table
 * rows to result rows through the source; shownRows and the totals walk that chain in grid order.
 */
#include "StockProxyModel.h"

#include "StockTableModel.h"

namespace app {

StockProxyModel::StockProxyModel(StockTableModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), m_source(source)
{
    setSourceModel(source);
    // The refresh's order until a title is clicked.
    QSortFilterProxyModel::sort(-1);
    // A filter or a sort says so itself, once.
    connect(this, &QAbstractItemModel::modelReset, this, &StockProxyModel::shownRowsChanged);
    // Only the source's removals count here, which means a row taken out by deleteRow. Rows this
    // proxy hides while filtering are already reported once by setFilterText.
    connect(source, &QAbstractItemModel::rowsRemoved, this, &StockProxyModel::shownRowsChanged);
}

void StockProxyModel::setFilterText(const QString& text)
{
    // Trimming and folding before the comparison make " Abc" and "abc" the same needle, so the
    // second call returns early and filters nothing again.
    const QString needle = refresh::foldForSearch(text.trimmed());
    if (needle == m_needle)
        return;
    m_needle = needle;
    // Runs filterAcceptsRow again for every source row against the new needle.
    invalidateRowsFilter();
    emit shownRowsChanged();
}

void StockProxyModel::sort(int column, Qt::SortOrder order)
{
    // Column -1 puts the rows back in the source's order, which is the refresh's order.
    QSortFilterProxyModel::sort(column, order);
    emit shownRowsChanged();
}

// The cache is tied to the result pointer, and the source must hold a result. When the result
// differs from the one the keys were made for, all three cached vectors are cleared. A result
// carrying its own gridKeys is used as it is; otherwise search keys are made once from its rows.
const refresh::GridKeys& StockProxyModel::keys() const
{
    const refresh::StockResult* result = m_source->result();
    if (m_keysFor != result) { // a new result: what was made for the last one goes
        m_keysFor = result;
        m_ownKeys.reset();
        m_descricaoKeys.reset();
        m_undKeys.reset();
    }
    if (result->gridKeys)
        return *result->gridKeys;
    if (!m_ownKeys)
        m_ownKeys = refresh::makeGridKeys(result->rows);
    return *m_ownKeys;
}

const std::vector<QCollatorSortKey>& StockProxyModel::sortKeys(stock::StockColumn column) const
{
    keys(); // drops the keys of an older result
    // Any column other than und shares the descricao cache.
    auto& made = column == stock::StockColumn::und ? m_undKeys : m_descricaoKeys;
    if (!made)
        made = refresh::textSortKeys(m_source->result()->rows, column);
    return *made;
}

bool StockProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (m_needle.isEmpty())
        return true;
    // The keys are indexed by result row, not table row. After table row 0 is deleted, table row 0
    // is result row 1.
    const auto r = static_cast<std::size_t>(m_source->resultRow(sourceRow));
    const refresh::GridKeys& k = keys();
    return k.code(r).contains(m_needle) || k.folded(r).contains(m_needle);
}

// Both rows are read through resultRow, so deleted rows never shift which keys or values are
// compared.
bool StockProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const stock::StockColumn column = m_source->gridColumn(left.column()).column;
    const auto l = static_cast<std::size_t>(m_source->resultRow(left.row()));
    const auto r = static_cast<std::size_t>(m_source->resultRow(right.row()));
    // Empty values last in either direction: the descending sort asks the other way round.
    const auto emptyLast = [this](bool leftEmpty, bool rightEmpty) {
        return sortOrder() == Qt::AscendingOrder ? rightEmpty : leftEmpty;
    };
    if (stock::isText(column)) {
        const refresh::StockResult& result = *m_source->result();
        const bool leftEmpty = stock::textAt(result.rows[l], column).empty();
        const bool rightEmpty = stock::textAt(result.rows[r], column).empty();
        // Two empty values compare as equal (false), so the sort keeps their order. Ascending,
        // empty left and filled right: leftEmpty != rightEmpty is true, emptyLast gives
        // rightEmpty, which is false, so the empty value sorts after.
        if (leftEmpty || rightEmpty)
            return leftEmpty != rightEmpty && emptyLast(leftEmpty, rightEmpty);
        const std::vector<QCollatorSortKey>& textKeys = sortKeys(column);
        return textKeys[l].compare(textKeys[r]) < 0;
    }
    const std::optional<double> a = stock::numberAt(m_source->stockRow(left.row()), column);
    const std::optional<double> b = stock::numberAt(m_source->stockRow(right.row()), column);
    if (!a || !b)
        return a.has_value() != b.has_value() && emptyLast(!a, !b);
    return *a < *b;
}

// Returns -1 for a row outside what is shown; otherwise the table row behind grid row `row`.
int StockProxyModel::tableRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return mapToSource(index(row, 0)).row();
}

// Returns -1 when the filter hides the row, because mapFromSource then gives an invalid index.
int StockProxyModel::gridRow(int tableRow) const
{
    if (tableRow < 0 || tableRow >= m_source->rowCount())
        return -1;
    const QModelIndex shown = mapFromSource(m_source->index(tableRow, 0));
    return shown.isValid() ? shown.row() : -1;
}

std::vector<int> StockProxyModel::shownRows() const
{
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(rowCount()));
    for (int row = 0; row < rowCount(); ++row)
        rows.push_back(m_source->resultRow(tableRow(row)));
    return rows;
}

int StockProxyModel::totalRows() const
{
    return m_source->rowCount();
}

stock::StockTotal StockProxyModel::shownCostTotal() const
{
    stock::StockTotal total;
    for (int row = 0; row < rowCount(); ++row)
        total.add(m_source->stockRow(tableRow(row)).vlEstPrecoCusuto);
    return total;
}

stock::StockTotal StockProxyModel::shownSaleTotal() const
{
    stock::StockTotal total;
    for (int row = 0; row < rowCount(); ++row)
        total.add(m_source->stockRow(tableRow(row)).vlEstPrecoVenda);
    return total;
}

} // namespace app
