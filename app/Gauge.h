#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>

namespace app {

// Gauge1: a horizontal progress bar with its percentage written across it.
class Gauge : public QWidget {
    Q_OBJECT
public:
    explicit Gauge(QWidget* parent = nullptr);

    std::int32_t minValue() const { return m_minValue; }
    std::int32_t maxValue() const { return m_maxValue; }
    std::int32_t progress() const { return m_progress; }

    // A minimum above the maximum, or a maximum below the minimum, is refused with
    // std::out_of_range; the progress follows a bound that moves past it.
    void setMinValue(std::int32_t value);
    void setMaxValue(std::int32_t value);
    // Clamped into [minValue, maxValue]; repaints only when the whole percentage changes.
    void setProgress(std::int32_t value);

    // (progress - min) * 100 / (max - min), cut toward zero; 0 for an empty range.
    int percentDone() const;

    QColor foreColor() const { return m_foreColor; }
    QColor backColor() const { return m_backColor; }
    void setForeColor(const QColor& color);
    void setBackColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Paints at once (a refresh step may not reach the event loop for a while).
    virtual void repaintNow();

private:
    std::int32_t m_minValue = 0;
    std::int32_t m_maxValue = 100;
    std::int32_t m_progress = 0;
    QColor m_foreColor{Qt::black};
    QColor m_backColor{Qt::white};
};

} // namespace app
