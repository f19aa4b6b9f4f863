#pragma once

#include <QHeaderView>

namespace app {

// The grid's indicator column: a narrow fixed column that marks the current row with an arrow.
class GridIndicator : public QHeaderView {
    Q_OBJECT
public:
    explicit GridIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

} // namespace app
