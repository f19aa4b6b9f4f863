#pragma once

#include <QString>

#include <vector>

class QAbstractItemModel;
class QHeaderView;
class QPainter;
class QPrinter;

namespace app {

// What stands above the rows on every page.
struct PrintHeader {
    QString refreshedAt; // date and time of the refresh shown; empty before the first one
    QString costTotal;   // exactly as Label3
    QString saleTotal;   // exactly as Label4
    QString filter;      // a line about the active filter; empty without one
    QString branchNote;  // the branch was not read; empty when it was
};

// The grid on paper: A4 landscape, the header and the column titles on every page, the
// columns in the grid's order and proportions with their colours lightened, and
// "Página N de M" at the foot.
class GridPrinter {
public:
    // The most pages a print preview shows.
    static constexpr int kPreviewPages = 40;

    // `titles` gives the columns' order, widths and visibility, `model` the rows shown.
    GridPrinter(const QAbstractItemModel& model, const QHeaderView& titles, PrintHeader header);

    // A4 landscape, the margins of the page.
    static void setUpPrinter(QPrinter& printer);

    int pageCount(QPrinter& printer) const;
    // Paints the pages of the printer's range (every page when none is set).
    void print(QPrinter& printer) const;
    // Straight to a PDF file, without any dialog.
    void printToPdf(const QString& fileName) const;

private:
    struct Layout;
    Layout layout(QPrinter& printer) const;
    void paintPage(QPainter& painter, const Layout& layout, int page, int pages) const;

    const QAbstractItemModel& m_model;
    std::vector<int> m_columns; // logical, in shown order
    std::vector<int> m_widths;  // grid pixels
    PrintHeader m_header;
};

} // namespace app
