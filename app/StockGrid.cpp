#include "StockGrid.h"

#include "AppTexts.h"
#include "ErrorBox.h"
#include "GridDelegate.h"
#include "GridIndicator.h"
#include "GridTitles.h"
#include "MessageBox.h"
#include "StockTableModel.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

#include <refresh/StockWindow.h>

#include <algorithm>

namespace app {

namespace {
constexpr int kNumericDisplayWidth = 10; // characters
constexpr int kCellMargin = 4;
} // namespace

StockGrid::StockGrid(QWidget* parent) : QTableView(parent)
{
    setHorizontalHeader(new GridTitles(this));
    setVerticalHeader(new GridIndicator(this));
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setShowGrid(false); // the delegate draws the column lines
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    applyRowHeight();
}

void StockGrid::setDataSource(StockTableModel* model)
{
    m_model = model;
    setModel(model);
    connect(model, &StockTableModel::currentRowChanged, this, &StockGrid::showTableRow);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { followCurrentIndex(current); });
    applyColumnWidths();
    showTableRow(model->table().currentRow());
}

int StockGrid::defaultColumnWidth(int column) const
{
    const stock::Field& field = m_model->field(column);
    int chars = kNumericDisplayWidth;
    if (const auto* text = dynamic_cast<const stock::StringField*>(&field))
        chars = text->size();
    const int digit = fontMetrics().horizontalAdvance(u'0');
    const QString title = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const QFontMetrics titleMetrics(horizontalHeader()->font());
    const int titleWidth = titleMetrics.horizontalAdvance(title) +
                           2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 2;
    return std::max(chars * digit + kCellMargin, titleWidth);
}

void StockGrid::applyColumnWidths()
{
    if (!m_model)
        return;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const int width = m_model->gridColumn(column).width;
        setColumnWidth(column, width > 0 ? width : defaultColumnWidth(column));
    }
}

void StockGrid::applyRowHeight()
{
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kCellMargin);
}

void StockGrid::showTableRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    {
        QScopedValueRollback following(m_following, true);
        setCurrentIndex(m_model->index(row, std::clamp(m_column, 0, m_model->columnCount() - 1)));
    }
    verticalHeader()->viewport()->update();
}

void StockGrid::followCurrentIndex(const QModelIndex& current)
{
    verticalHeader()->viewport()->update();
    if (!current.isValid())
        return;
    m_column = current.column();
    if (m_following || !m_model)
        return;
    // The grid's current row is the table's, as long as the table is not busy being filled.
    stock::MemTable& table = m_model->table();
    if (tableHasRow(current.row()) && current.row() != table.currentRow()) {
        QScopedValueRollback following(m_following, true);
        table.moveTo(current.row());
    }
}

bool StockGrid::tableHasRow(int row) const
{
    const stock::MemTable& table = m_model->table();
    return table.active() && !table.controlsDisabled() && !table.isAppending() && row >= 0 &&
           row < table.recordCount();
}

void StockGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        event->accept();
        try {
            confirmDelete();
        } catch (...) {
            showErrorBox(this, std::current_exception());
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

void StockGrid::confirmDelete()
{
    if (!m_model || !tableHasRow(currentIndex().row()))
        return;
    if (showMessageBox(this, texts::kDeleteQuestion, texts::kDeleteCaption,
                       MB_OKCANCEL | MB_ICONQUESTION) != refresh::ID_OK)
        return;
    // The box let events through; the table may have changed meanwhile.
    if (!m_model || !tableHasRow(currentIndex().row()))
        return;
    m_model->deleteTableRow(currentIndex().row());
}

QModelIndex StockGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (!m_model || m_model->rowCount() == 0)
        return {};
    const QModelIndex current = currentIndex();
    const int rows = m_model->rowCount();
    const int row = current.isValid() ? current.row() : 0;
    const int column = current.isValid() ? current.column() : m_column;
    const auto at = [&](int r, int c) { return m_model->index(std::clamp(r, 0, rows - 1), c); };

    switch (cursorAction) {
    // Whole-row selection: sideways keys and Home/End move between rows.
    case MoveLeft:
        return at(row - 1, column);
    case MoveRight:
        return at(row + 1, column);
    case MoveHome:
        return at(0, column);
    case MoveEnd:
        return at(rows - 1, column);
    case MoveNext:
    case MovePrevious: {
        // Tab and Shift+Tab step through the visible columns, wrapping to the next or
        // previous row; at either end of the table they stay put.
        QHeaderView* titles = horizontalHeader();
        const int columns = titles->count();
        const int step = cursorAction == MoveNext ? 1 : -1;
        int visual = titles->visualIndex(column);
        int r = row;
        for (int i = 0; i < columns; ++i) {
            visual += step;
            if (visual >= columns) {
                visual = 0;
                ++r;
            } else if (visual < 0) {
                visual = columns - 1;
                --r;
            }
            if (r < 0 || r >= rows)
                return current;
            const int logical = titles->logicalIndex(visual);
            if (!titles->isSectionHidden(logical))
                return m_model->index(r, logical);
        }
        return current;
    }
    default:
        return QTableView::moveCursor(cursorAction, modifiers);
    }
}

bool StockGrid::focusNextPrevChild(bool next)
{
    // Tab belongs to the grid: it moves the current column and never leaves.
    QKeyEvent tab(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab, Qt::NoModifier);
    keyPressEvent(&tab);
    return true;
}

void StockGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    viewport()->update();
}

void StockGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void StockGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        applyRowHeight();
        applyColumnWidths();
    }
}

} // namespace app
