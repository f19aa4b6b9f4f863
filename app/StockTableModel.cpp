#include "StockTableModel.h"

#include <QColor>
#include <QScopedValueRollback>

#include <stdexcept>
#include <string>

namespace app {

StockTableModel::StockTableModel(stock::MemTable& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table)
{
    for (const GridColumn& column : kGridColumns) {
        const stock::Field* field = table.findField(column.fieldName);
        if (!field)
            throw std::logic_error("Grid column field '" + std::string(column.fieldName) +
                                   "' not found in " + table.name());
        m_fields.push_back(field);
    }
    m_rowCount = m_table.active() ? m_table.recordCount() : 0;
    m_table.addListener(this);
}

StockTableModel::~StockTableModel()
{
    m_table.removeListener(this);
}

int StockTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int StockTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(kGridColumns.size());
}

QVariant StockTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount || index.column() >= columnCount())
        return {};
    const stock::Field& field = *m_fields[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        if (index.row() >= m_table.recordCount())
            return {};
        return QString::fromStdString(m_table.displayTextAt(index.row(), field));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((field.isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::BackgroundRole:
        if (const std::uint32_t rgb = kGridColumns[index.column()].background)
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
        const std::string_view title = kGridColumns[section].title;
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
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void StockTableModel::deleteTableRow(int row)
{
    if (!m_table.active() || row < 0 || row >= m_table.recordCount() || row >= m_rowCount)
        return;
    beginRemoveRows({}, row, row);
    {
        // The views move their current row off the doomed one meanwhile, and the grid moves
        // the table's with it: the table stands on that row again only now.
        QScopedValueRollback deleting(m_deleting, true);
        m_table.moveTo(row);
        m_table.deleteRow();
    }
    m_rowCount = m_table.recordCount();
    endRemoveRows();
    emit currentRowChanged(m_table.currentRow());
}

void StockTableModel::tableChanged()
{
    if (m_deleting)
        return;
    beginResetModel();
    m_rowCount = m_table.active() ? m_table.recordCount() : 0;
    endResetModel();
    emit currentRowChanged(m_table.currentRow());
}

void StockTableModel::currentChanged()
{
    if (m_deleting)
        return;
    emit currentRowChanged(m_table.currentRow());
}

} // namespace app
