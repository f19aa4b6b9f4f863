#pragma once

#include "GridColumns.h"

#include <refresh/StockResult.h>

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace app {

// memEstoque: the rows of the refresh's result shown, one column per kGridColumns entry.
// A new result is swapped in whole, as one reset; Ctrl+Delete takes a row out of those shown
// (the totals stay the refresh's). Text is made only when a view asks for it.
class StockTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StockTableModel(QObject* parent = nullptr);

    void setResult(std::shared_ptr<const refresh::StockResult> result);
    const refresh::StockResult* result() const { return m_result.get(); }

    const GridColumn& gridColumn(int column) const { return kGridColumns.at(column); }
    // A shown row's place in the result, and the row itself.
    int resultRow(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    const stock::StockRow& stockRow(int row) const;
    // Every shown row's place in the result, in the refresh's order.
    const std::vector<int>& resultRows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Takes a shown row out, telling the views of that row alone.
    void deleteRow(int row);

private:
    std::shared_ptr<const refresh::StockResult> m_result;
    std::vector<int> m_rows;
};

} // namespace app
