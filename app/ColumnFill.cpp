/*
 * Widens one table column over the viewport's free width, never below its own width. It refits on
 * three occasions: each viewport resize it sees through its event filter, each header section
 * resize, and a call to fill(). Resizes it makes itself are flagged so that they are not taken for
 * the user's drags; release() and adoptWidth() move between its own width and the filled one
 * around saving and restoring a layout.
 */
#include "ColumnFill.h"

#include <QEvent>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QTableView>

#include <algorithm>

namespace app {

ColumnFill::ColumnFill(QTableView& view, int column)
    : QObject(&view), m_view(view), m_column(column),
      m_ownWidth(view.horizontalHeader()->sectionSize(column))
{
    view.viewport()->installEventFilter(this);
    connect(view.horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int newSize) { sectionResized(section, newSize); });
}

void ColumnFill::adoptWidth()
{
    m_ownWidth = m_view.horizontalHeader()->sectionSize(m_column);
    fill();
}

void ColumnFill::release()
{
    setWidth(m_ownWidth);
}

void ColumnFill::fill()
{
    const QHeaderView& titles = *m_view.horizontalHeader();
    if (titles.isSectionHidden(m_column))
        return;
    // `others` is the width of every visible column but this one. Example: viewport 800, header
    // 700 with this column at 200 gives others 500, so the column becomes max(own width, 300).
    const int others = titles.length() - titles.sectionSize(m_column);
    setWidth(std::max(m_ownWidth, m_view.viewport()->width() - others));
}

void ColumnFill::setWidth(int width)
{
    QHeaderView& titles = *m_view.horizontalHeader();
    if (titles.sectionSize(m_column) == width)
        return;
    // The flag stays set only while resizeSection runs, so the sectionResized signal it raises is
    // not taken as a user drag that would overwrite m_ownWidth.
    const QScopedValueRollback resizing(m_resizing, true);
    titles.resizeSection(m_column, width);
}

void ColumnFill::sectionResized(int section, int newSize)
{
    // Reacting to our own resize would recompute the width from inside setWidth.
    if (m_resizing)
        return;
    // The user dragged this column (a hidden one reports 0): that is its own width now.
    if (section == m_column && newSize > 0)
        m_ownWidth = newSize;
    fill();
}

bool ColumnFill::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        fill();
    return QObject::eventFilter(watched, event);
}

} // namespace app
