/*
 * A fixed-size vertical header, 12 pixels wide, used as the row indicator. It paints each section
 * as a blank header face. On the parent view's current row it also draws a small right-pointing
 * triangle.
 */
#include "GridIndicator.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPolygon>

namespace app {

namespace {
constexpr int kIndicatorWidth = 12;
}

GridIndicator::GridIndicator(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
{
    // Fixed sections: the user cannot drag row heights from this header.
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(true);
    setHighlightSections(false);
}

QSize GridIndicator::sizeHint() const
{
    return {kIndicatorWidth, QHeaderView::sizeHint().height()};
}

void GridIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The section face without text, as the style draws headers.
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.text.clear();
    // Every section is styled as a middle one, so no section gets end-of-header decoration.
    option.position = QStyleOptionHeader::Middle;
    // The style hands back an empty clip when there was none before: keep ours.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();

    const auto* view = qobject_cast<const QAbstractItemView*>(parentWidget());
    // Only the current row of the view that owns this header gets the arrow; without such a parent
    // there is none.
    if (!view || view->currentIndex().row() != logicalIndex)
        return;
    const QPoint c = rect.center();
    // Half the arrow's height, at most 4: a 20-pixel row gives min(4, 9) = 4, and a 6-pixel row
    // gives 2.
    const int h = qMin(4, (rect.height() - 2) / 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette().color(QPalette::WindowText));
    painter->drawPolygon(
        QPolygon({QPoint(c.x() - h / 2, c.y() - h), QPoint(c.x() - h / 2, c.y() + h),
                  QPoint(c.x() + h / 2 + 1, c.y())}));
    painter->restore();
}

} // namespace app
