/*
 * Prints the model's rows as the grid shows them: the header's visible columns in visual order,
 * with their on-screen widths scaled to the page. layout() turns the printer's page into a Layout
 * in points, and pageCount() and print() share it. print() then calls paintPage() for each page in
 * the chosen range. Each page repeats the title, the refresh time, the two totals, the optional
 * branch and filter lines and the column titles. Below them come its slice of rows, the column
 * lines and a page footer.
 */
#include "GridPrinter.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <numeric>

namespace app {

namespace {

// Font sizes in pixels of the painter's point-sized coordinates, i.e. in points.
constexpr int kTextPoints = 8;
constexpr int kHeaderPoints = 12;
constexpr double kCellPadding = 2; // points

// A column colour mixed with white, so the paper keeps it light.
QColor lightened(const QColor& colour)
{
    // Two parts white to one part colour: yellow (255,255,0) prints as (255,255,170).
    return QColor((colour.red() + 2 * 255) / 3, (colour.green() + 2 * 255) / 3,
                  (colour.blue() + 2 * 255) / 3);
}

} // namespace

// Everything a page needs, worked out once per print from the printer's page.
struct GridPrinter::Layout {
    QRectF page; // the printable area, in points
    QFont text;
    QFont bold;
    QFont title;
    double rowHeight = 0;
    double headerHeight = 0; // header lines and the column titles
    double footerHeight = 0;
    int rowsPerPage = 1;
    std::vector<double> widths; // points
};

GridPrinter::GridPrinter(const QAbstractItemModel& model, const QHeaderView& titles,
                         PrintHeader header)
    : m_model(model), m_header(std::move(header))
{
    // Visual order is the user's column order; hidden columns are skipped, and each width is at
    // least 1 so that the total is never zero when columns exist.
    for (int visual = 0; visual < titles.count(); ++visual) {
        const int logical = titles.logicalIndex(visual);
        if (titles.isSectionHidden(logical))
            continue;
        m_columns.push_back(logical);
        m_widths.push_back(std::max(1, titles.sectionSize(logical)));
    }
}

void GridPrinter::setUpPrinter(QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

GridPrinter::Layout GridPrinter::layout(QPrinter& printer) const
{
    Layout l;
    l.page = printer.pageLayout().paintRect(QPageLayout::Point);
    // Moved to the origin so that drawing coordinates start at the painter's origin.
    l.page.moveTo(0, 0);
    l.text = QFont(QStringLiteral("Tahoma"));
    // With the painter scaled to points, 8 pixels here print as 8 points.
    l.text.setPixelSize(kTextPoints);
    // No ligatures: the PDF's text stays searchable letter by letter ("fi", not one glyph).
    l.text.setStyleStrategy(QFont::PreferNoShaping);
    l.bold = l.text;
    l.bold.setBold(true);
    l.title = l.bold;
    l.title.setPixelSize(kHeaderPoints);
    l.rowHeight = kTextPoints * 1.5;
    // Two lines for the totals, plus one each for a filter and a branch note that are present.
    const int headerLines =
        2 + int(!m_header.filter.isEmpty()) + int(!m_header.branchNote.isEmpty());
    // Title, header lines, column titles and a 4-point gap: with two header lines, 19.2 + 24 + 12
    // + 4 = 59.2.
    l.headerHeight = kHeaderPoints * 1.6 + headerLines * l.rowHeight + l.rowHeight + 4;
    l.footerHeight = l.rowHeight + 4;
    // On A4 landscape with 10 mm margins the area is about 538 points high: (538 − 59.2 − 16) / 12
    // gives 38 rows, and never fewer than 1.
    l.rowsPerPage =
        std::max(1, int((l.page.height() - l.headerHeight - l.footerHeight) / l.rowHeight));
    // Screen pixels keep their proportions: columns of 100 and 300 take a quarter and three
    // quarters of the page width.
    const double total = std::accumulate(m_widths.begin(), m_widths.end(), 0.0);
    for (const int w : m_widths)
        l.widths.push_back(total > 0 ? l.page.width() * w / total : 0);
    return l;
}

int GridPrinter::pageCount(QPrinter& printer) const
{
    const Layout l = layout(printer);
    // Ceiling division: 77 rows at 38 per page gives 3 pages, and an empty model still gives 1.
    return std::max(1, (m_model.rowCount() + l.rowsPerPage - 1) / l.rowsPerPage);
}

void GridPrinter::print(QPrinter& printer) const
{
    const Layout l = layout(printer);
    const int pages = std::max(1, (m_model.rowCount() + l.rowsPerPage - 1) / l.rowsPerPage);
    // A page number of 0 means that no range was chosen, so printing starts at page 1.
    const int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    // The chosen end is capped at the real page count.
    int to = printer.toPage() > 0 ? std::min(printer.toPage(), pages) : pages;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    // A preview records every page before it shows the first: it gets the first pages only,
    // so it opens at once even for 100,000 products. Printing gets them all.
    if (painter.paintEngine()->type() == QPaintEngine::Picture)
        to = std::min(to, from + kPreviewPages - 1);
    // Points from here on, whatever the printer's resolution.
    const double scale = printer.resolution() / 72.0;
    // At 600 dpi the scale is about 8.33, so one unit is one point at any resolution.
    painter.scale(scale, scale);
    for (int page = from; page <= to; ++page) {
        // newPage goes between pages only; the first page is already open once begin() succeeds.
        if (page > from)
            printer.newPage();
        paintPage(painter, l, page, pages);
    }
    painter.end();
}

void GridPrinter::printToPdf(const QString& fileName) const
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    printer.setCreator(QStringLiteral("Verificar Estoque"));
    printer.setDocName(QStringLiteral("Verificar Estoque"));
    setUpPrinter(printer);
    print(printer);
}

void GridPrinter::paintPage(QPainter& painter, const Layout& l, int page, int pages) const
{
    const QRectF area = l.page;
    double y = area.top();

    // Header: name and refresh time, the totals as the labels show them, a missing branch,
    // the filter.
    painter.setPen(Qt::black);
    painter.setFont(l.title);
    const double titleHeight = kHeaderPoints * 1.6;
    painter.drawText(QRectF(area.left(), y, area.width(), titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Verificar Estoque"));
    painter.setFont(l.text);
    // An empty refresh time prints as "Sem atualização".
    const QString refreshed = m_header.refreshedAt.isEmpty()
                                  ? QStringLiteral("Sem atualização")
                                  : QStringLiteral("Atualizado em ") + m_header.refreshedAt;
    painter.drawText(QRectF(area.left(), y, area.width(), titleHeight),
                     Qt::AlignRight | Qt::AlignVCenter, refreshed);
    y += titleHeight;
    // Label in bold in a 130-point box, value right-aligned in the next 80 points; each call moves
    // y down by one row.
    const auto totalLine = [&](const QString& label, const QString& value) {
        painter.setFont(l.bold);
        painter.drawText(QRectF(area.left(), y, 130, l.rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         label);
        painter.setFont(l.text);
        painter.drawText(QRectF(area.left() + 130, y, 80, l.rowHeight),
                         Qt::AlignRight | Qt::AlignVCenter, value);
        y += l.rowHeight;
    };
    totalLine(QStringLiteral("TOTAL VALOR DE CUSTO"), m_header.costTotal);
    totalLine(QStringLiteral("TOTAL VALOR DE VENDA"), m_header.saleTotal);
    // The branch note comes first and in bold, and the filter follows; an empty one takes no line,
    // matching the count in layout().
    for (const QString* line : {&m_header.branchNote, &m_header.filter}) {
        if (line->isEmpty())
            continue;
        painter.setFont(line == &m_header.branchNote ? l.bold : l.text);
        painter.drawText(QRectF(area.left(), y, area.width(), l.rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, *line);
        y += l.rowHeight;
    }
    painter.setFont(l.text);
    // The same 4-point gap that layout() counts in headerHeight.
    y += 4;

    // Column titles, on every page.
    const QColor lineColour(160, 160, 160);
    painter.setFont(l.bold);
    double x = area.left();
    painter.fillRect(QRectF(area.left(), y, area.width(), l.rowHeight), QColor(225, 225, 225));
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const QRectF cell(x, y, l.widths[i], l.rowHeight);
        painter.drawText(cell.adjusted(kCellPadding, 0, -kCellPadding, 0),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         m_model.headerData(m_columns[i], Qt::Horizontal).toString());
        x += l.widths[i];
    }
    y += l.rowHeight;

    // Rows.
    painter.setFont(l.text);
    const QFontMetricsF metrics(l.text, painter.device());
    // This page's rows: page 2 with 38 rows per page covers rows 38 to 75, or fewer on the last
    // page.
    const int first = (page - 1) * l.rowsPerPage;
    const int last = std::min(m_model.rowCount(), first + l.rowsPerPage);
    const double rowsTop = y;
    x = area.left();
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const int column = m_columns[i];
        // A column's colour is read from the first model row only and laid as one block under all
        // of this page's rows, before any text.
        const QVariant background =
            m_model.rowCount() > 0 ? m_model.index(0, column).data(Qt::BackgroundRole) : QVariant();
        if (background.canConvert<QColor>() && last > first)
            painter.fillRect(QRectF(x, rowsTop, l.widths[i], (last - first) * l.rowHeight),
                             lightened(background.value<QColor>()));
        x += l.widths[i];
    }
    for (int row = first; row < last; ++row) {
        x = area.left();
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const QModelIndex index = m_model.index(row, m_columns[i]);
            const QRectF cell =
                QRectF(x, y, l.widths[i], l.rowHeight).adjusted(kCellPadding, 0, -kCellPadding, 0);
            // Horizontal alignment comes from the model; vertical is always centred.
            const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
            QString text = index.data().toString();
            // Line breaks become spaces, so a cell's text stays on its single row.
            text.replace(u'\n', u' ').remove(u'\r');
            // Text too wide for the padded cell is cut with an ellipsis instead of running into
            // the next column.
            painter.drawText(cell, (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                             metrics.elidedText(text, Qt::ElideRight, cell.width()));
            x += l.widths[i];
        }
        y += l.rowHeight;
    }

    // Column lines and frame.
    painter.setPen(QPen(lineColour, 0.5));
    x = area.left();
    const double bottom = rowsTop + (last - first) * l.rowHeight;
    // One line above the column titles and one below them.
    painter.drawLine(QPointF(area.left(), rowsTop - l.rowHeight),
                     QPointF(area.right(), rowsTop - l.rowHeight));
    painter.drawLine(QPointF(area.left(), rowsTop), QPointF(area.right(), rowsTop));
    // One more vertical line than there are columns, so both outer edges are closed.
    for (std::size_t i = 0; i <= m_columns.size(); ++i) {
        painter.drawLine(QPointF(x, rowsTop - l.rowHeight), QPointF(x, bottom));
        if (i < m_columns.size())
            x += l.widths[i];
    }
    painter.drawLine(QPointF(area.left(), bottom), QPointF(area.right(), bottom));

    painter.setPen(Qt::black);
    // The footer sits at the very bottom of the printable area, e.g. "Página 2 de 3", wherever the
    // rows end.
    painter.drawText(
        QRectF(area.left(), area.bottom() - l.footerHeight, area.width(), l.footerHeight),
        Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Página %1 de %2").arg(page).arg(pages));
}

} // namespace app
