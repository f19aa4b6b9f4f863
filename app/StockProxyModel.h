#pragma once

#include <QSortFilterProxyModel>

#include <refresh/StockResult.h>
#include <stock/StockTotal.h>

#include <optional>
#include <vector>

namespace app {

class StockTableModel;

// The rows of memEstoque the grid shows: those whose code or description contains the
// filter text (case and accents ignored), in the order of the sort column, or in the
// refresh's own order when none is set. Numbers sort as numbers, text in Portuguese order
// by the keys the refresh made; empty values come last in either direction and ties keep
// the refresh's order.
class StockProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit StockProxyModel(StockTableModel* source, QObject* parent = nullptr);

    StockTableModel* stockModel() const { return m_source; }

    void setFilterText(const QString& text);
    bool filterActive() const { return !m_needle.isEmpty(); }
    // column -1: the refresh's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Grid row -> memEstoque row, and back (-1: not shown).
    int tableRow(int row) const;
    int gridRow(int tableRow) const;
    // The result's rows shown, in the grid's order.
    std::vector<int> shownRows() const;
    int totalRows() const;

    // Cost and sale totals of the shown rows, by the refresh's rule. Throws when too large.
    stock::StockTotal shownCostTotal() const;
    stock::StockTotal shownSaleTotal() const;

signals:
    // The shown rows changed (filter, sort, a new result, a deleted row): counter, totals.
    void shownRowsChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    const refresh::GridKeys& keys() const;
    const std::vector<QCollatorSortKey>& sortKeys(stock::StockColumn column) const;

    StockTableModel* m_source;
    QString m_needle;
    // Made here for the result shown: the text columns' sort keys at their first sort, the
    // search keys only for a result that came without them.
    mutable const refresh::StockResult* m_keysFor = nullptr;
    mutable std::optional<refresh::GridKeys> m_ownKeys;
    mutable std::optional<std::vector<QCollatorSortKey>> m_descricaoKeys;
    mutable std::optional<std::vector<QCollatorSortKey>> m_undKeys;
};

} // namespace app
