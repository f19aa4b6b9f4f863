/*
 * A horizontal header whose titles can be dragged to move or resize and can be clicked, and which
 * tints the section under the pointer. Mouse moves with no button held set the hot section from
 * logicalIndexAt. A held button or leaving the widget resets it to -1. Each change repaints the
 * viewport, so paintSection draws the translucent highlight over the style's own drawing of that
 * one section.
 */
#include "GridTitles.h"

#include <QMouseEvent>
#include <QPainter>

namespace app {

GridTitles::GridTitles(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(true);
    setSectionsClickable(true);
    setSectionResizeMode(QHeaderView::Interactive);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMouseTracking(true);
}

void GridTitles::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The style hands back an empty clip when there was none before: keep ours.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != m_hotSection)
        return;
    QColor hot = palette().color(QPalette::Highlight);
    hot.setAlpha(40);
    painter->fillRect(rect.adjusted(0, 0, -1, -1), hot);
}

void GridTitles::mouseMoveEvent(QMouseEvent* event)
{
    QHeaderView::mouseMoveEvent(event);
    const int x =
        orientation() == Qt::Horizontal ? int(event->position().x()) : int(event->position().y());
    setHotSection(event->buttons() == Qt::NoButton ? logicalIndexAt(x) : -1);
}

void GridTitles::leaveEvent(QEvent* event)
{
    QHeaderView::leaveEvent(event);
    setHotSection(-1);
}

void GridTitles::setHotSection(int logicalIndex)
{
    // Repaints only on a real change, so moves within one section cost no repaint.
    if (logicalIndex == m_hotSection)
        return;
    m_hotSection = logicalIndex;
    viewport()->update();
}

} // namespace app
