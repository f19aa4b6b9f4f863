/*
 * A table view of the stock rows that puts a sorting and filtering proxy over the model given to
 * setDataSource, selects whole rows and keeps a current row. It remembers the last valid current
 * column in m_column, so a row made current after a reset, a new result or a deletion keeps that
 * column. Clicking a title cycles the sort through ascending, descending and none. Ctrl+Delete
 * asks first and then deletes the current row in the source model, and Copy puts the selected rows
 * on the clipboard as tab-separated text in the order shown. Left, Right, Home and End move
 * between rows, while Tab walks the visible columns, wraps to the next row and never leaves the
 * grid. Widths and row height follow the font and are reapplied when the font or style changes.
 */
#include "StockGrid.h"

#include "AppTexts.h"
#include "ErrorBox.h"
#include "GridDelegate.h"
#include "GridIndicator.h"
#include "GridTitles.h"
#include "MessageBox.h"
#include "StockExport.h"
#include "StockProxyModel.h"
#include "StockTableModel.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScopedValueRollback>

#include <algorithm>

namespace app {

namespace {
// The width of a numeric column, counted in widths of the digit '0'.
constexpr int kNumericDisplayWidth = 10; // characters
// Pixels added both to a column's computed width and to the row height.
constexpr int kCellMargin = 4;
} // namespace

StockGrid::StockGrid(QWidget* parent) : QTableView(parent)
{
    setHorizontalHeader(new GridTitles(this));
    setVerticalHeader(new GridIndicator(this));
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected, to copy them as a table.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The grid is read-only; rows change only through confirmDelete.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab keys reach moveCursor as MoveNext and MovePrevious.
    setTabKeyNavigation(true);
    setShowGrid(false); // the delegate draws the column lines
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    // Called again from changeEvent whenever the font or style changes.
    applyRowHeight();
}

void StockGrid::setDataSource(StockTableModel* model)
{
    m_model = model;
    // Deleting the old proxy also drops the connections made to it.
    delete m_view;
    m_view = new StockProxyModel(model, this);
    setModel(m_view);
    // The current product stays current across sorting and filtering (the proxy keeps it);
    // a new result, or a filter that hides it, makes the first row shown current.
    connect(m_view, &StockProxyModel::shownRowsChanged, this,
            &StockGrid::showFirstRowWhenNoneIsCurrent);
    // After the view's own handling of a reset, which clears the current row.
    connect(m_view, &QAbstractItemModel::modelReset, this,
            &StockGrid::showFirstRowWhenNoneIsCurrent);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &StockGrid::titleClicked);
    // m_column changes only on a valid current index, so it survives a reset that clears the
    // current one.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // The indicator column is repainted so its marker follows the current row.
                verticalHeader()->viewport()->update();
                if (current.isValid())
                    m_column = current.column();
            });
    applyColumnWidths();
    showFirstRowWhenNoneIsCurrent();
}

int StockGrid::defaultColumnWidth(int column) const
{
    // With a '0' 7 pixels wide, a 30-character text field needs 214 pixels and a numeric one 74; a
    // wider title takes precedence.
    const stock::StockColumn field = m_model->gridColumn(column).column;
    const int chars = stock::isText(field) ? stock::textSize(field) : kNumericDisplayWidth;
    const int digit = fontMetrics().horizontalAdvance(u'0');
    const QString title = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const QFontMetrics titleMetrics(horizontalHeader()->font());
    // The title is measured in the header's font, plus the header margin on each side and 2
    // pixels.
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
        // A stored width above 0 is used as it is; 0 or less means computing the width from the
        // font.
        setColumnWidth(column, width > 0 ? width : defaultColumnWidth(column));
    }
}

void StockGrid::applyRowHeight()
{
    // A minimum of 1 lets a font-based height smaller than the style's minimum still apply.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kCellMargin);
}

void StockGrid::showFirstRowWhenNoneIsCurrent()
{
    // Nothing happens when no row is shown or a row is already current.
    if (!m_view || m_view->rowCount() == 0 || currentIndex().isValid())
        return;
    // m_column is clamped to the columns present: 7 with 5 columns gives column 4.
    setCurrentIndex(m_view->index(0, std::clamp(m_column, 0, m_view->columnCount() - 1)));
    verticalHeader()->viewport()->update();
}

void StockGrid::titleClicked(int column)
{
    if (!m_view)
        return;
    // A new column sorts ascending, the same column goes from ascending to descending, and from
    // descending back to unsorted (-1).
    if (m_view->sortColumn() != column)
        setSort(column, Qt::AscendingOrder);
    else if (m_view->sortOrder() == Qt::AscendingOrder)
        setSort(column, Qt::DescendingOrder);
    else
        setSort(-1, Qt::AscendingOrder);
}

void StockGrid::setSort(int column, Qt::SortOrder order)
{
    if (!m_view)
        return;
    m_view->sort(column, order);
    // The indicator follows the proxy's actual state and is hidden when unsorted.
    horizontalHeader()->setSortIndicatorShown(m_view->sortColumn() >= 0);
    horizontalHeader()->setSortIndicator(m_view->sortColumn(), m_view->sortOrder());
}

QString StockGrid::selectedRowsText() const
{
    if (!m_view)
        return {};
    // Rows are proxy rows with whole-row selection; with none selected, the current row is copied.
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (rows.empty() && currentIndex().isValid())
        rows.push_back(currentIndex().row());
    // Sorting puts the lines in the order shown, not in the order they were clicked.
    std::sort(rows.begin(), rows.end());
    // A cell with a tab, line break or quote is quoted, as spreadsheets read it.
    const auto cell = [](QString text) {
        // For example, a"b becomes "a""b".
        if (!text.contains(u'\t') && !text.contains(u'\n') && !text.contains(u'\r') &&
            !text.contains(u'"'))
            return text;
        text.replace(u'"', QStringLiteral("\"\""));
        return u'"' + text + u'"';
    };
    const QHeaderView* titles = horizontalHeader();
    std::vector<int> columns;
    // Columns go in visual order and skip hidden ones, so the copy matches what is on screen after
    // reordering.
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int logical = titles->logicalIndex(visual);
        if (!titles->isSectionHidden(logical))
            columns.push_back(logical);
    }
    QString text;
    const auto line = [&](auto&& cellText) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                text += u'\t';
            text += cell(cellText(columns[i]));
        }
        text += u'\n';
    };
    // The first line holds the titles.
    line([&](int column) {
        return m_view->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    });
    // A text cell as a CSV has it: no formula, no raw control character.
    for (const int row : rows)
        line([&](int column) {
            const QString text = m_view->index(row, column).data().toString();
            // Numeric cells are copied as their displayed text.
            if (!stock::isText(m_model->gridColumn(column).column))
                return text;
            return QString::fromStdString(csvText(text.toStdString()));
        });
    return text;
}

void StockGrid::copySelectedRows()
{
    // Nothing is copied when no row is shown.
    if (m_view && m_view->rowCount() > 0)
        QApplication::clipboard()->setText(selectedRowsText());
}

void StockGrid::keyPressEvent(QKeyEvent* event)
{
    // Keypad Delete counts because KeypadModifier is masked out; any other extra modifier, such as
    // Shift, does not match.
    if (event->key() == Qt::Key_Delete &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        event->accept();
        // Errors raised by the deletion go to an error box instead of leaving the event handler.
        try {
            confirmDelete();
        } catch (...) {
            showErrorBox(this, std::current_exception());
        }
        return;
    }
    // The platform's copy shortcut, such as Ctrl+C.
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        copySelectedRows();
        return;
    }
    QTableView::keyPressEvent(event);
}

void StockGrid::confirmDelete()
{
    if (!m_model || !m_view || !currentIndex().isValid())
        return;
    // The box lets events through: a new result may come meanwhile, and the row is asked
    // for afresh after it.
    const QPersistentModelIndex doomed(m_view->mapToSource(currentIndex()));
    // The persistent index follows the row if the model changes while the box is open, and becomes
    // invalid if the row is removed.
    if (!askToDelete(this, texts::kDeleteQuestion, texts::kDeleteCaption))
        return;
    if (!m_model || !doomed.isValid())
        return;
    // The shown row is taken before deleting: deleting row 5 of rows 0 to 5 gives min(5, 4) = 4,
    // and deleting row 2 makes the next row, now at 2, current.
    const int shown = currentIndex().row();
    m_model->deleteRow(doomed.row());
    // The row after it, as shown, becomes current; or the new last one.
    if (m_view && m_view->rowCount() > 0)
        setCurrentIndex(m_view->index(std::min(shown, m_view->rowCount() - 1),
                                      std::clamp(m_column, 0, m_view->columnCount() - 1)));
}

QModelIndex StockGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // With no rows, the move returns an invalid index.
    if (!m_view || m_view->rowCount() == 0)
        return {};
    const QModelIndex current = currentIndex();
    const int rows = m_view->rowCount();
    // With no current index, the move starts from row 0 in the remembered column.
    const int row = current.isValid() ? current.row() : 0;
    const int column = current.isValid() ? current.column() : m_column;
    // The row is clamped, so MoveLeft on row 0 stays on row 0.
    const auto at = [&](int r, int c) { return m_view->index(std::clamp(r, 0, rows - 1), c); };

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
        // With visible columns 0 to 3, MoveNext from column 3 on row 2 goes to column 0 on row 3;
        // on the last row it stays put. The loop is bounded by the column count, so hidden columns
        // are skipped without looping forever.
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
                return m_view->index(r, logical);
        }
        return current;
    }
    default:
        // Up, Down, Page Up and Page Down keep the view's default handling.
        return QTableView::moveCursor(cursorAction, modifiers);
    }
}

bool StockGrid::focusNextPrevChild(bool next)
{
    // Tab belongs to the grid: it moves the current column and never leaves.
    QKeyEvent tab(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab, Qt::NoModifier);
    // The made-up Tab goes through keyPressEvent to moveCursor; returning true keeps focus in the
    // grid.
    keyPressEvent(&tab);
    return true;
}

void StockGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // The whole viewport is repainted when focus changes, not just the current cell.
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
    // Stored widths above 0 stay as they are; only the computed widths and the row height change.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        applyRowHeight();
        applyColumnWidths();
    }
}

} // namespace app
