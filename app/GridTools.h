#pragma once

#include "GridPrinter.h"

#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace app {

class StockGrid;
class StockProxyModel;

// The panel's tools for the grid, beside the totals or on a row under them: the filter box
// (Ctrl+F focuses it; Esc in it clears it, and on an empty box cancels a running refresh),
// the counter with the totals of the shown rows while a filter is active, "Exportar…" (CSV
// or XLSX of the rows shown) and "Imprimir…" (preview, A4 landscape).
class GridTools : public QObject {
    Q_OBJECT
public:
    // `window` takes the Ctrl+F shortcut; the controls go on `panel`; `costTotal` and
    // `saleTotal` are the labels of the whole stock's totals.
    GridTools(QWidget& window, QWidget& panel, StockGrid& grid, const QLabel& costTotal,
              const QLabel& saleTotal);

    QLineEdit* filterBox() const { return m_filterBox; }
    QLabel* counter() const { return m_counter; }
    QPushButton* exportButton() const { return m_exportButton; }
    QPushButton* printButton() const { return m_printButton; }

    // The date and time of the refresh shown, for the printed header.
    void setRefreshedAt(const QString& text) { m_refreshedAt = text; }
    // Whether the refresh shown could not read the branch: exports and prints then say so
    // under their totals.
    void setBranchMissing(bool missing) { m_branchMissing = missing; }

    // The rows shown, to a file: CSV or XLSX by its extension, under the totals of those rows
    // (the labels keep the refresh's). Throws ExportError.
    void exportTo(const QString& fileName) const;
    PrintHeader printHeader() const;
    void printToPdf(const QString& fileName) const;

    // The width the controls need side by side: the filter, the counter's longest line
    // (or the longest a filter can give it under the present totals), the two buttons.
    int rowWidth() const;
    // Places the controls in a row from `left` to `right` whose top is at `top`: the
    // filter and the counter from the left, the buttons at the right end.
    void align(int left, int right, int top);

signals:
    // The counter's text changed, and so may the room it needs.
    void rowWidthChanged();

private:
    void updateCounter();
    void exportWithDialog();
    void printWithPreview();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget& m_window;
    StockGrid& m_grid;
    StockProxyModel& m_rows;
    const QLabel& m_costTotal;
    const QLabel& m_saleTotal;
    QLineEdit* m_filterBox = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QString m_refreshedAt;
    bool m_branchMissing = false;
    QString m_shownTotals; // "custo …; venda …" of the filtered rows
};

// "3.001": a count with the regional thousands separator.
QString groupedCount(int count);

} // namespace app
