#pragma once

#include <QObject>

class QTableView;

namespace app {

// Lets one column of a table view take the view's free width, so that a wide window shows
// no empty band to the right of the last column. The column never gets narrower than its
// own width: its design width, the one the user drags it to, or a restored one.
class ColumnFill : public QObject {
    Q_OBJECT
public:
    ColumnFill(QTableView& view, int column);

    int ownWidth() const { return m_ownWidth; }
    // The column's present width becomes its own (after a layout was restored).
    void adoptWidth();
    // The column back at its own width, as a saved layout must have it; fill() widens it
    // again.
    void release();
    void fill();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sectionResized(int section, int newSize);
    void setWidth(int width);

    QTableView& m_view;
    int m_column;
    int m_ownWidth;
    bool m_resizing = false; // our own resize, not the user's
};

} // namespace app
