#pragma once

#include <QPointer>
#include <QTableView>

namespace app {

class StockProxyModel;
class StockTableModel;

// DBGrid1: memEstoque through DataSource1, filtered and sorted by its own StockProxyModel.
// Whole rows selected, nothing edited, Tab moves the current column (wrapping rows),
// Ctrl+Delete deletes the current row after asking, Ctrl+C copies the selected rows, a
// click on a title sorts by that column (again: reversed; a third time: the refresh's order).
class StockGrid : public QTableView {
    Q_OBJECT
public:
    explicit StockGrid(QWidget* parent = nullptr);

    void setDataSource(StockTableModel* model);
    StockTableModel* dataSource() const { return m_model; }
    // The rows shown: filter and sort.
    StockProxyModel* shownRows() const { return m_view; }

    // The selected rows (the current one when none is), in the grid's order and columns, as
    // tab-separated display texts under a title line; on the clipboard with Ctrl+C.
    QString selectedRowsText() const;
    void copySelectedRows();
    // The sort by title clicks: none -> ascending -> descending -> none.
    void setSort(int column, Qt::SortOrder order);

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
    void showFirstRowWhenNoneIsCurrent();
    void titleClicked(int column);
    void confirmDelete();

    QPointer<StockTableModel> m_model;
    StockProxyModel* m_view = nullptr;
    int m_column = 0; // the current column, kept across the model's resets
};

} // namespace app
