/*
 * Table model over a shared, read-only StockResult, with m_rows as the list of result indices
 * still shown. Deleting a row edits only that list, so the result, its keys and every result index
 * stay as they were. Each column's kind, title and background come from kGridColumns, and text is
 * made by stock::displayText only when data() is asked.
 */
#include "StockTableModel.h"

#include <QColor>

#include <numeric>

namespace app {

StockTableModel::StockTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void StockTableModel::setResult(std::shared_ptr<const refresh::StockResult> result)
{
    beginResetModel();
    m_result = std::move(result);
    // A null result gives zero rows. iota numbers the rest in order, so 3 rows give {0,1,2}.
    m_rows.resize(m_result ? m_result->rows.size() : 0);
    std::iota(m_rows.begin(), m_rows.end(), 0);
    endResetModel();
}

// Goes through m_rows to the result, so it needs a result and a row in range.
const stock::StockRow& StockTableModel::stockRow(int row) const
{
    return m_result->rows[static_cast<std::size_t>(resultRow(row))];
}

int StockTableModel::rowCount(const QModelIndex& parent) const
{
    // Returns 0 under a valid parent because the table is flat.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int StockTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(kGridColumns.size());
}

QVariant StockTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const stock::StockColumn column = kGridColumns[std::size_t(index.column())].column;
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(stock::displayText(stockRow(index.row()), column));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (stock::isText(column) ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter));
    case Qt::BackgroundRole:
        // A background of 0 means no colour of its own, so the view's default shows.
        if (const std::uint32_t rgb = kGridColumns[std::size_t(index.column())].background)
            return QColor(QRgb(rgb));
        return {};
    default:
        return {};
    }
}

QVariant StockTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const std::string_view title = kGridColumns[std::size_t(section)].title;
        return QString::fromUtf8(title.data(), qsizetype(title.size()));
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

Qt::ItemFlags StockTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without ItemIsEditable, no cell can be edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void StockTableModel::deleteRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // Removing only this row lets the proxy drop one row instead of resetting. Deleting row 1 of
    // {0,2,5} leaves {0,5}, so row 1 now shows result row 5.
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

} // namespace app
