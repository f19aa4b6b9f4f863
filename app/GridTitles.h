#pragma once

#include <QHeaderView>

namespace app {

// The grid's title row: titles that can be resized and moved by dragging, react to a
// click, and light up under the mouse pointer.
class GridTitles : public QHeaderView {
    Q_OBJECT
public:
    explicit GridTitles(QWidget* parent = nullptr);

    int hotSection() const { return m_hotSection; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHotSection(int logicalIndex);

    int m_hotSection = -1;
};

} // namespace app
