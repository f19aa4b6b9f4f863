#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

namespace app {

// Draws DBGrid1's cells: the current row highlighted only while the grid has the focus,
// no focus frame around one cell, and a line between columns but none between rows.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QAbstractItemView* m_view;
};

} // namespace app
