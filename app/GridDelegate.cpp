/*
 * Paints each grid cell through the styled delegate after changing its state, then draws a
 * vertical line at the cell's right edge in the style's grid-line colour.
 */
#include "GridDelegate.h"

#include <QAbstractItemView>
#include <QPainter>

namespace app {

GridDelegate::GridDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), m_view(view) {}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    // Without the focus, a selected cell is painted as unselected on the base colour.
    if (!m_view->hasFocus() && (cell.state & QStyle::State_Selected)) {
        // The view has already laid the row's highlight under the cell: cover it.
        cell.state &= ~QStyle::State_Selected;
        painter->fillRect(option.rect, option.palette.brush(QPalette::Base));
    }
    // The focus frame is dropped for every cell, whether or not the view has the focus.
    cell.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, cell, index);

    // Only the right edge is drawn, so columns are divided while rows run together.
    const QRgb lineColor =
        QRgb(m_view->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, m_view));
    painter->save();
    painter->setPen(QColor::fromRgba(lineColor));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

} // namespace app
