#pragma once

#include <QAbstractProxyModel>
#include <QCollatorSortKey>
#include <QString>

#include <stock/StockTotal.h>

namespace stock {
class MemTable;
}

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace app {

class StockTableModel;

// The rows of DataSource1 the grid shows: those whose code or description contains the
// filter text (case and accents ignored), in the order of the sort column, or in the
// refresh's own order when none is set. Ties keep the refresh's order; empty values come
// last in either direction. A change of filter or sort is one reset: the grid puts its
// current row back on the same product afterwards.
class StockProxyModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit StockProxyModel(StockTableModel* source, QObject* parent = nullptr);
    ~StockProxyModel() override;

    StockTableModel* stockModel() const { return m_source; }

    void setFilterText(const QString& text);
    const QString& filterText() const { return m_filterText; }
    bool filterActive() const { return !m_needle.isEmpty(); }

    // column -1: the refresh's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Grid row -> table row, and back (-1: not shown).
    int tableRow(int row) const;
    int gridRow(int tableRow) const;
    // The table rows shown, in the grid's order.
    const std::vector<int>& shownRows() const { return m_rows; }
    int totalRows() const;

    // Cost and sale totals of the shown rows, by the refresh's rule. Throws when too large.
    stock::StockTotal shownCostTotal() const;
    stock::StockTotal shownSaleTotal() const;

    // Folded for matching: lower case, without accents.
    static QString fold(const QString& text);

    // After a new result the search texts and the text columns' sort keys are made on
    // another thread, so the first keystroke or title click finds them ready. True while
    // that runs; whatever needs them first waits for it instead of making them again.
    bool preparing() const { return m_preparation != nullptr; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The shown rows changed (filter, sort, a new result, a deleted row): counter, totals.
    void shownRowsChanged();

private:
    struct SortKeys {
        std::vector<double> numbers;         // numeric columns; NaN for empty
        std::vector<QCollatorSortKey> texts; // text columns
        std::vector<bool> empty;             // text columns
    };

    struct TextColumn;
    struct Snapshot;
    struct Prepared;
    struct Preparation;

    static TextColumn readTexts(const stock::MemTable& table, int fieldIndex, int rows);
    static void makeSearch(const Snapshot& snapshot, Prepared& made, const std::atomic<bool>* stop);
    static SortKeys makeTextKeys(const TextColumn& texts, const std::atomic<bool>* stop);
    Snapshot snapshot(bool withSortTexts) const;
    void startPreparing();
    void stopPreparing() const;
    void collectPrepared() const; // waits for the preparation, keeps what it made
    void keepSearch(Prepared& made) const;

    void sourceReset();
    void sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex& parent, int first, int last);
    void dropCaches();
    void buildSearchCache() const;
    const SortKeys& sortKeys(int column) const;
    static bool isEmpty(const SortKeys& keys, int tableRow);
    // Every table row by this column, ascending, empty values last.
    const std::vector<int>& ascendingOrder(int column) const;
    void orderRows();  // m_order from the sort
    void filterRows(); // m_rows and m_gridRow from m_order and the filter
    void narrowRows(); // the same from the rows shown, for a filter that narrows
    bool matches(int tableRow) const;

    enum class Removal { None, Hidden, Rows, Reset };

    StockTableModel* m_source;
    Removal m_removal = Removal::None;
    QString m_filterText;
    QString m_needle;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_sourceRows = 0;

    std::vector<int> m_order;   // every table row, in sort order
    std::vector<int> m_rows;    // the shown ones
    std::vector<int> m_gridRow; // table row -> grid row, -1 when hidden

    // Built when first needed, per table row; dropped with the result.
    mutable bool m_searchBuilt = false;
    mutable std::vector<QString> m_codeTexts;
    mutable std::vector<QString> m_foldedTexts;
    mutable std::vector<double> m_costValues;
    mutable std::vector<double> m_saleValues;
    mutable std::vector<std::optional<SortKeys>> m_sortKeys;
    mutable std::vector<std::optional<std::vector<int>>> m_ascending;
    mutable std::unique_ptr<Preparation> m_preparation;
    std::uint64_t m_lastPreparation = 0;
};

} // namespace app
