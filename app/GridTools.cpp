/*
 * Builds the grid's tool row and wires it up. Typing in the filter box sets the proxy's filter
 * text, and the proxy's shownRowsChanged rebuilds the counter. The counter then emits
 * rowWidthChanged so the owner can lay the row out again with rowWidth and align. Export and print
 * both work on the proxy's shown rows. Printing takes its header from printHeader, which reuses
 * the filtered totals that updateCounter last stored.
 */
#include "GridTools.h"

#include "AppTexts.h"
#include "ErrorBox.h"
#include "StockExport.h"
#include "StockGrid.h"
#include "StockProxyModel.h"
#include "StockTableModel.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>

#include <stock/FormatSettings.h>

#include <algorithm>
#include <exception>

namespace app {

namespace {

// Pixel sizes shared by rowWidth and align; changing one keeps both in step.
constexpr int kFilterWidth = 110;
constexpr int kButtonWidth = 75;
constexpr int kGap = 6;
constexpr int kButtonGap = 4;

// With '.' as separator, 1234 shown of 5000 gives "1.234 de 5.000 produtos".
QString countText(int shown, int total)
{
    return QStringLiteral("%1 de %2 produtos").arg(groupedCount(shown), groupedCount(total));
}

QString totalsText(const QString& cost, const QString& sale)
{
    return QStringLiteral("custo %1; venda %2").arg(cost, sale);
}

} // namespace

// Works on the absolute value, inserting the separator every three digits from the right, then
// puts the sign back. For -1234567 the digits "1234567" get a separator at 4, then at 1, giving
// "1.234.567", and the result is "-1.234.567". Counts of three digits or fewer get none.
QString groupedCount(int count)
{
    QString digits = QString::number(std::abs(count));
    const QString separator = QString::fromStdString(stock::formatSettings().thousandSeparator);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    return count < 0 ? u'-' + digits : digits;
}

GridTools::GridTools(QWidget& window, QWidget& panel, StockGrid& grid, const QLabel& costTotal,
                     const QLabel& saleTotal)
    : QObject(&window), m_window(window), m_grid(grid), m_rows(*grid.shownRows()),
      m_costTotal(costTotal), m_saleTotal(saleTotal)
{
    m_filterBox = new QLineEdit(&panel);
    m_filterBox->setObjectName(QStringLiteral("filterBox"));
    m_filterBox->setPlaceholderText(QStringLiteral("Procurar (Ctrl+F)"));
    m_filterBox->setToolTip(QStringLiteral("Mostra os produtos cujo código ou descrição contém "
                                           "o texto digitado; Esc limpa"));
    m_filterBox->setClearButtonEnabled(true);
    m_filterBox->resize(kFilterWidth, 23);
    m_filterBox->installEventFilter(this);

    m_counter = new QLabel(&panel);
    m_counter->setObjectName(QStringLiteral("counterLabel"));

    m_exportButton = new QPushButton(QStringLiteral("Exportar…"), &panel);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    m_exportButton->setToolTip(QStringLiteral("Grava os produtos mostrados em CSV ou XLSX"));
    m_printButton = new QPushButton(QStringLiteral("Imprimir…"), &panel);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setToolTip(QStringLiteral("Imprime os produtos mostrados, com visualização"));
    for (QPushButton* button : {m_exportButton, m_printButton}) {
        button->setAutoDefault(true);
        button->resize(kButtonWidth, 25);
    }

    // A window shortcut, so Ctrl+F reaches the box from any widget in the window.
    auto* find = new QShortcut(QKeySequence::Find, &window);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_filterBox->setFocus(Qt::ShortcutFocusReason);
        m_filterBox->selectAll();
    });
    connect(m_filterBox, &QLineEdit::textChanged, &m_rows, &StockProxyModel::setFilterText);
    connect(&m_rows, &StockProxyModel::shownRowsChanged, this, &GridTools::updateCounter);
    connect(m_exportButton, &QPushButton::clicked, this, &GridTools::exportWithDialog);
    connect(m_printButton, &QPushButton::clicked, this, &GridTools::printWithPreview);
    // Fills the counter before any shownRowsChanged arrives.
    updateCounter();
}

int GridTools::rowWidth() const
{
    // Shown totals never exceed the whole stock's (only positive values count), nor the
    // shown count the total: reserving their room keeps the layout still while one types.
    const QFontMetrics metrics = m_counter->fontMetrics();
    int counter =
        std::max(metrics.horizontalAdvance(countText(m_rows.totalRows(), m_rows.totalRows())),
                 metrics.horizontalAdvance(totalsText(m_costTotal.text(), m_saleTotal.text())));
    for (const QString& line : m_counter->text().split(u'\n'))
        counter = std::max(counter, metrics.horizontalAdvance(line));
    // Filter, gap, counter, gap, two buttons and their gap: a 200-pixel counter needs
    // 110+6+200+6+150+4 = 476.
    return kFilterWidth + kGap + counter + kGap + 2 * kButtonWidth + kButtonGap;
}

// The counter gets the room between the filter and the export button, clamped to zero when the row
// is too narrow. Its height follows its text, which has one or two lines.
void GridTools::align(int left, int right, int top)
{
    m_filterBox->move(left, top + 9);
    m_printButton->move(right - kButtonWidth, top + 8);
    m_exportButton->move(right - 2 * kButtonWidth - kButtonGap, top + 8);
    const int counterLeft = left + kFilterWidth + kGap;
    m_counter->setGeometry(counterLeft, top + 7,
                           std::max(0, m_exportButton->x() - kGap - counterLeft),
                           m_counter->sizeHint().height());
}

bool GridTools::eventFilter(QObject* watched, QEvent* event)
{
    // Esc in a filter box with text clears it; on an empty box, as elsewhere, Esc is the
    // window's (it cancels a running refresh).
    const bool escape =
        watched == m_filterBox &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (!escape || m_filterBox->text().isEmpty())
        return QObject::eventFilter(watched, event);
    // Accepting ShortcutOverride makes Qt deliver Esc to the box as a KeyPress instead of firing a
    // shortcut. That KeyPress clears the box, and returning true keeps both events from the box's
    // own handling.
    if (event->type() == QEvent::ShortcutOverride)
        event->accept(); // a window shortcut on Esc must not take it from the box
    else
        m_filterBox->clear();
    return true;
}

void GridTools::updateCounter()
{
    QString text = countText(m_rows.rowCount(), m_rows.totalRows());
    // Cleared first so printHeader never carries an earlier filter's totals. When the proxy's
    // totals throw, the exception's message takes the totals' place in the counter and in the
    // printed header.
    m_shownTotals.clear();
    if (m_rows.filterActive()) {
        try {
            m_shownTotals = totalsText(QString::fromStdString(m_rows.shownCostTotal().text()),
                                       QString::fromStdString(m_rows.shownSaleTotal().text()));
        } catch (const std::exception& e) {
            m_shownTotals = QString::fromStdString(e.what());
        }
        text += u'\n' + m_shownTotals;
    }
    m_counter->setText(text);
    m_counter->setToolTip(text); // whole, should a narrow window cut the label
    // Keeps the width the layout gave and fits the height to one or two lines.
    m_counter->resize(m_counter->width(), m_counter->sizeHint().height());
    emit rowWidthChanged();
}

void GridTools::exportTo(const QString& fileName) const
{
    // Before any result is loaded, the rows of a default StockResult go to writeExport.
    static const refresh::StockResult kNoResult;
    const refresh::StockResult* result = m_rows.stockModel()->result();
    const std::vector<int> rows = m_rows.shownRows();
    writeExport(fileName.toStdString(), (result ? result : &kNoResult)->rows,
                {&rows, m_branchMissing});
}

PrintHeader GridTools::printHeader() const
{
    PrintHeader header{m_refreshedAt, m_costTotal.text(), m_saleTotal.text(), {}, {}};
    if (m_rows.filterActive()) {
        // For example: Filtro: "caneta" (12 de 3.001 produtos; custo …; venda …), with the box's
        // text trimmed.
        header.filter = QStringLiteral("Filtro: \"%1\" (%2 de %3 produtos; %4)")
                            .arg(m_filterBox->text().trimmed(), groupedCount(m_rows.rowCount()),
                                 groupedCount(m_rows.totalRows()), m_shownTotals);
    }
    if (m_branchMissing)
        header.branchNote = QString::fromUtf8(texts::kBranchMissingNote);
    return header;
}

void GridTools::printToPdf(const QString& fileName) const
{
    GridPrinter(m_rows, *m_grid.horizontalHeader(), printHeader()).printToPdf(fileName);
}

void GridTools::exportWithDialog()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString selected;
    const QString fileName = QFileDialog::getSaveFileName(
        &m_window, QStringLiteral("Exportar"), folder + QStringLiteral("/estoque.xlsx"),
        QStringLiteral("Planilha do Excel (*.xlsx);;CSV separado por ponto e vírgula (*.csv)"),
        &selected);
    if (fileName.isEmpty())
        return;
    QString path = fileName;
    // Only a name whose extension maps to no export format gets one, taken from the dialog's
    // chosen filter. For example, "estoque" with the CSV filter becomes "estoque.csv", and with
    // any other filter "estoque.xlsx".
    if (!exportFormatFor(path.toStdString()))
        path += selected.contains(QStringLiteral("*.csv")) ? QStringLiteral(".csv")
                                                           : QStringLiteral(".xlsx");
    try {
        exportTo(path);
    } catch (...) {
        showErrorBox(&m_window, std::current_exception());
    }
}

void GridTools::printWithPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    GridPrinter::setUpPrinter(printer);
    printer.setDocName(QStringLiteral("Verificar Estoque"));
    const GridPrinter gridPrinter(m_rows, *m_grid.horizontalHeader(), printHeader());
    QPrintPreviewDialog preview(&printer, &m_window);
    // Counted before exec so the title can tell when the preview holds only the first
    // kPreviewPages: 95 pages gives "primeiras 40 de 95".
    const int pages = gridPrinter.pageCount(printer);
    preview.setWindowTitle(
        pages > GridPrinter::kPreviewPages
            ? QStringLiteral("Imprimir: visualização das primeiras %1 de %2 páginas (todas são "
                             "impressas)")
                  .arg(GridPrinter::kPreviewPages)
                  .arg(groupedCount(pages))
            : QStringLiteral("Imprimir"));
    // gridPrinter is captured by reference. preview.exec() returns only once the dialog closes,
    // while gridPrinter is still in scope.
    connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
            [&gridPrinter](QPrinter* p) { gridPrinter.print(*p); });
    preview.exec();
}

} // namespace app
