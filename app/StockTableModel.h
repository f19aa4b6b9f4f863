#pragma once

#include "GridColumns.h"

#include <QAbstractTableModel>

#include <stock/MemTable.h>

#include <vector>

namespace app {

// DataSource1: memEstoque as the grid's table model, one column per kGridColumns entry.
// It follows the table through its listener: one reset per tableChanged(), nothing while
// the table's controls are disabled. A closed table shows no rows under the titles.
class StockTableModel : public QAbstractTableModel, private stock::TableListener {
    Q_OBJECT
public:
    explicit StockTableModel(stock::MemTable& table, QObject* parent = nullptr);
    ~StockTableModel() override;

    stock::MemTable& table() const { return m_table; }
    const GridColumn& gridColumn(int column) const { return kGridColumns.at(column); }
    const stock::Field& field(int column) const { return *m_fields.at(column); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Deletes a stored row of the table, telling the views of that row alone.
    void deleteTableRow(int row);

signals:
    // The table's current row (-1 for none), after a reset or a move of the table.
    void currentRowChanged(int row);

private:
    void tableChanged() override;
    void currentChanged() override;

    stock::MemTable& m_table;
    std::vector<const stock::Field*> m_fields;
    // The row count as of the last notification: the view must not see rows come and go
    // between two resets.
    int m_rowCount = 0;
    bool m_deleting = false; // the table's own notices of a deletion we announce ourselves
};

} // namespace app
