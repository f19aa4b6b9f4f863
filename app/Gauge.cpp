/*
 * A progress bar that draws its frame, a filled part and a partly remaining part itself, with the
 * percentage written across both. The bounds and the progress keep min ≤ progress ≤ max. Setting
 * the bounds repaints at once. Setting the progress repaints only when the whole percentage
 * changes, and the colour setters schedule an ordinary update instead.
 */
#include "Gauge.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace app {

Gauge::Gauge(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted by paintEvent; Qt's backing store keeps it from flickering.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Gauge::setMinValue(std::int32_t value)
{
    if (value == m_minValue)
        return;
    // The bounds are checked against each other before anything changes, so a refused call leaves
    // the gauge as it was.
    if (value > m_maxValue)
        throw std::out_of_range("Gauge minimum " + std::to_string(value) +
                                " is above its maximum " + std::to_string(m_maxValue));
    m_minValue = value;
    // A minimum raised past the progress drags the progress up with it.
    m_progress = std::max(m_progress, value);
    repaintNow();
}

void Gauge::setMaxValue(std::int32_t value)
{
    if (value == m_maxValue)
        return;
    if (value < m_minValue)
        throw std::out_of_range("Gauge maximum " + std::to_string(value) +
                                " is below its minimum " + std::to_string(m_minValue));
    m_maxValue = value;
    m_progress = std::min(m_progress, value);
    repaintNow();
}

void Gauge::setProgress(std::int32_t value)
{
    // Clamping first means that an out-of-range value equal to the bound already reached is a
    // no-op.
    value = std::clamp(value, m_minValue, m_maxValue);
    if (value == m_progress)
        return;
    const int before = percentDone();
    m_progress = value;
    // Example: over 0..1000, going from 5 to 9 stays at 0%, so nothing is painted.
    if (percentDone() != before)
        repaintNow();
}

int Gauge::percentDone() const
{
    // An empty range would divide by zero.
    if (m_maxValue == m_minValue)
        return 0;
    // In double: the differences of two 32-bit values are exact there and cannot overflow.
    const double done =
        (double(m_progress) - m_minValue) * 100.0 / (double(m_maxValue) - m_minValue);
    // Example: range 0..3 with progress 2 gives 66.67, shown as 66.
    return int(std::trunc(done));
}

void Gauge::setForeColor(const QColor& color)
{
    m_foreColor = color;
    update();
}

void Gauge::setBackColor(const QColor& color)
{
    m_backColor = color;
    update();
}

QSize Gauge::sizeHint() const
{
    return {100, 21};
}

void Gauge::repaintNow()
{
    repaint();
}

void Gauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect frame = rect();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));

    const QRect inner = frame.adjusted(1, 1, -1, -1);
    if (inner.isEmpty())
        return;
    const int percent = percentDone();
    // Integer width: an inner width of 98 at 50% gives a bar of 49 pixels, and the rest takes the
    // remaining 49.
    const QRect bar(inner.left(), inner.top(), inner.width() * percent / 100, inner.height());
    const QRect rest(bar.right() + 1, inner.top(), inner.width() - bar.width(), inner.height());
    painter.fillRect(rest, m_backColor);
    painter.fillRect(bar, m_foreColor);

    // The text in the colours swapped, part by part, so it reads over the bar and the rest.
    const QString text = QString::asprintf("%d%%", percent);
    painter.setFont(font());
    // The text is drawn twice over the same rectangle, each time clipped to one part, so every
    // letter contrasts with what lies under it.
    painter.setClipRect(rest);
    painter.setPen(m_foreColor);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(bar);
    painter.setPen(m_backColor);
    painter.drawText(inner, Qt::AlignCenter, text);
}

} // namespace app
