#pragma once

#include <QPointer>
#include <QTableView>

namespace app {

class StockTableModel;

// DBGrid1: memEstoque through DataSource1. Whole rows selected, nothing edited, Tab moves
// the current column (wrapping rows), Ctrl+Delete deletes the current row after asking.
class StockGrid : public QTableView {
    Q_OBJECT
public:
    explicit StockGrid(QWidget* parent = nullptr);

    void setDataSource(StockTableModel* model);
    StockTableModel* dataSource() const { return m_model; }

    // The width of a column without a set width: the field's display width in digits plus
    // a margin, never narrower than its title.
    int defaultColumnWidth(int column) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColumnWidths();
    void applyRowHeight();
    void showTableRow(int row);
    void followCurrentIndex(const QModelIndex& current);
    void confirmDelete();
    // The table is open with this row stored, and not being filled (the grid may act on it).
    bool tableHasRow(int row) const;

    QPointer<StockTableModel> m_model;
    int m_column = 0; // the current column, kept across the model's resets
    bool m_following = false;
};

} // namespace app
