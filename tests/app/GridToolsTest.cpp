// The grid as a tool: filter, counter, sort, following the product, copy, export, print,
// remembered layout. A result is shown straight in memEstoque, as a refresh would leave it.
#include <app/AutoSizeLabel.h>
#include <app/Gauge.h>
#include <app/GridPrinter.h>
#include <app/GridTools.h>
#include <app/ReportText.h>
#include <app/StockExport.h>
#include <app/StockGrid.h>
#include <app/StockProxyModel.h>
#include <app/StockTableModel.h>
#include <app/uEstoque.h>

#include "BoxDriver.h"
#include "ResultRows.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// One row of test input for fill(); cost and price are optional so a product can lack either,
// central goes into the central stock quantity, and unit defaults to "UN" so most rows leave it
// out.
struct Product {
    int code;
    std::string text;
    std::optional<double> cost;
    std::optional<double> price;
    int central;
    std::string unit = "UN";
};

// Descriptions in the refresh's order, as the server sends them.
const std::vector<Product> kProducts = {
    {10, "Água micelar", 7.25, 10.5, 5},
    {11, "AÇAÍ em pó", 12, 20, 2},
    {12, "Creme de açaí", 8.1, std::nullopt, 4},
    {112, "abacate hidratante", 1, 2, -3},
    {20, "Batom", 7.25, 15.9, 1},
    {3, "", std::nullopt, 1, 0},
};

// What read_xlsx.py prints of a workbook: one fact a line (or the report's CSV with
// "--as-report"); empty, with a failure, when it refuses the file.
QString readXlsx(const QString& file, const QStringList& options = {})
{
    // Runs the helper script and records a test failure with its error output when it times out
    // after 60 seconds or exits non-zero; the caller then gets an empty string, so its contains()
    // checks fail too.
    QProcess reader;
    // Debian's interpreter, where python3-openpyxl is installed, ahead of any other on PATH.
    const QString python =
        QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : "python3";
    // The script path comes first, then the options, and the workbook last.
    reader.start(python, QStringList{QStringLiteral(VE_TEST_SOURCE_DIR "/read_xlsx.py")} + options +
                             QStringList{file});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        ADD_FAILURE() << reader.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(reader.readAllStandardOutput());
}

// Runs an outside program such as pdftotext or pdfinfo and returns its standard output; a timeout
// after 120 seconds or a non-zero exit gives an empty string and, unlike readXlsx, adds no failure
// of its own.
QString run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Returns the whole file as UTF-8 text, or an empty string when it cannot be opened, so a missing
// export makes the startsWith/contains checks fail.
QString fileText(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The C library's number conversions as a Brazilian user's process would have them without
// care ("3,1"), for the scope.
class BrazilianNumbers {
public:
    // Calling setlocale with nullptr only queries the current LC_NUMERIC name. It is copied into a
    // std::string because the next setlocale call may overwrite the buffer it points to.
    BrazilianNumbers() : m_previous(std::setlocale(LC_NUMERIC, nullptr))
    {
        // When pt_BR.UTF-8 is not installed this records a failure, and the test goes on under the
        // previous locale.
        EXPECT_NE(std::setlocale(LC_NUMERIC, "pt_BR.UTF-8"), nullptr);
    }
    // Restores the saved numeric locale when the scope ends, so later tests format numbers as
    // before.
    ~BrazilianNumbers() { std::setlocale(LC_NUMERIC, m_previous.c_str()); }

private:
    std::string m_previous;
};

// Every test gets a fresh window, grid, proxy, tools and temporary directory; the raw pointers
// belong to the form and last only as long as it does.
class GridToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings path names a folder that does not exist.
        form = std::make_unique<app::TForm1>("/nonexistent/verificar-estoque.ini");
        // 782 x 503 is the size the layout tests treat as the design size.
        form->resize(782, 503);
        form->show();
        form->activateWindow();
        // The window must be active before any test sends key clicks or checks focus; the ASSERT
        // ends the test if it never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        grid = form->DBGrid1;
        // The proxy the grid shows. Its row order reflects the filter and the sort, unlike
        // DataSource1.
        rows = grid->shownRows();
        tools = form->gridTools();
    }

    // Copies only code, description, unit, cost, price and central stock into StockRows.
    // stockResult then calculates the rest and the totals, and showResult takes them as if a
    // refresh had delivered them.
    void fill(const std::vector<Product>& products)
    {
        std::vector<stock::StockRow> stockRows;
        for (const Product& p : products) {
            stock::StockRow row;
            row.codprod = p.code;
            row.descricao = p.text;
            row.und = p.unit;
            row.custo = p.cost;
            row.preco = p.price;
            row.qt1 = p.central;
            stockRows.push_back(row);
        }
        form->showResult(apptest::stockResult(std::move(stockRows)));
    }

    // The codes shown, top to bottom.
    std::vector<int> shownCodes() const
    {
        // Reads column 0 of each shown row, so the list reflects both the filter and the sort.
        std::vector<int> codes;
        for (int row = 0; row < rows->rowCount(); ++row)
            codes.push_back(rows->index(row, 0).data().toInt());
        return codes;
    }
    // With no current index the data is invalid and toInt() gives 0, which a check against a real
    // code will report.
    int currentCode() const { return grid->currentIndex().siblingAtColumn(0).data().toInt(); }
    void makeCurrent(int code)
    {
        // Selects column 1 of the matching row. With duplicate codes the last one would win; the
        // ASSERT fails the test when the code is not shown.
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (rows->index(row, 0).data().toInt() == code)
                grid->setCurrentIndex(rows->index(row, 1));
        }
        ASSERT_EQ(currentCode(), code);
    }
    void clickTitle(int column)
    {
        // Clicks 5 pixels inside the section's left edge in the header's viewport.
        // sectionViewportPosition takes the logical column, so the click still lands on the right
        // column after sections are moved.
        QHeaderView* titles = grid->horizontalHeader();
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(column) + 5, 5));
    }

    // The controls added to the window's own, over a shop's 3.001 products under their
    // totals, with the branch missing.
    std::vector<QWidget*> addedControls() const
    {
        // The five widgets the layout tests require to be visible, inside the window, and clear of
        // each other and of the window's own controls.
        return {tools->filterBox(), tools->counter(), tools->exportButton(), tools->printButton(),
                form->branchMarker()};
    }
    void fillTheShop()
    {
        std::vector<Product> products;
        for (int code = 1; code <= 3001; ++code)
            products.push_back({code, "Produto " + std::to_string(code), 1.5, 2.25, 1});
        fill(products); // totals 4.501,50 and 6.752,25
        form->setBranchMissing(true);
    }

    std::unique_ptr<app::TForm1> form;
    app::StockGrid* grid = nullptr;
    app::StockProxyModel* rows = nullptr;
    app::GridTools* tools = nullptr;
    // Removed with the fixture, so files written by one test never reach another.
    QTemporaryDir dir;
};

// A control's place in the window's coordinates.
QRect inWindow(const QWidget* window, const QWidget* control)
{
    // Maps the control's top-left corner into window coordinates and keeps its size, so rectangles
    // from different parents can be compared.
    return {control->mapTo(window, QPoint(0, 0)), control->size()};
}

TEST_F(GridToolsTest, AtTheDesignSizeTheCounterFitsAndTheToolsAreInTheWindow)
{
    fillTheShop();
    // The empty filter gives the one-line counter; "produto 1" adds a filtered count and totals,
    // which need more width.
    for (const char* typed : {"", "produto 1"}) {
        SCOPED_TRACE(typed);
        tools->filterBox()->setText(typed);
        QApplication::processEvents();
        // The window must stay at 782 x 503, so a long counter text must not have pushed it
        // larger.
        ASSERT_EQ(form->size(), QSize(782, 503));
        const QLabel* counter = tools->counter();
        for (const QString& line : counter->text().split(u'\n'))
            EXPECT_LE(counter->fontMetrics().horizontalAdvance(line), counter->width())
                << line.toStdString();
        for (const QWidget* control : addedControls()) {
            EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
            EXPECT_TRUE(form->rect().contains(inWindow(form.get(), control)))
                << control->objectName().toStdString();
        }
    }
    // The filter still holds "produto 1". It matches codes starting with 1: 1, 10-19, 100-199 and
    // 1000-1999, which is 1 + 10 + 100 + 1000 = 1,111 rows.
    EXPECT_EQ(tools->counter()->text().section(u'\n', 0, 0).toStdString(),
              "1.111 de 3.001 produtos");
}

// Narrower than the minimum cannot be had; at the minimum every control shows whole, and
// none covers another.
TEST_F(GridToolsTest, AtTheMinimumSizeEveryControlIsReachable)
{
    fillTheShop();
    tools->filterBox()->setText("produto 1");
    // A size below the minimum is clamped by Qt, so the window ends at its minimum size.
    form->resize(300, 100);
    QApplication::processEvents();
    EXPECT_EQ(form->size(), form->minimumSize());
    EXPECT_LE(form->minimumWidth(), 420);

    const std::vector<QWidget*> originals = {form->Button1, form->Label1, form->Label2,
                                             form->Label3, form->Label4};
    const std::vector<QWidget*> added = addedControls();
    for (const QWidget* control : added) {
        const std::string name = control->objectName().toStdString();
        const QRect place = inWindow(form.get(), control);
        EXPECT_TRUE(control->isVisible()) << name;
        // Each added control must lie inside Panel1, overlap none of the original controls, and
        // overlap none of the other added ones.
        EXPECT_TRUE(inWindow(form.get(), form->Panel1).contains(place)) << name;
        for (const QWidget* other : originals)
            EXPECT_FALSE(place.intersects(inWindow(form.get(), other)))
                << name << " / " << other->objectName().toStdString();
        for (const QWidget* other : added)
            EXPECT_TRUE(other == control || !place.intersects(inWindow(form.get(), other)))
                << name << " / " << other->objectName().toStdString();
    }
    const QLabel* counter = tools->counter();
    // At the minimum width only the counter's first line, the count, is required to fit.
    EXPECT_LE(counter->fontMetrics().horizontalAdvance(counter->text().section(u'\n', 0, 0)),
              counter->width());
    // The grid keeps its titles and a few rows between the panel and the gauge.
    EXPECT_EQ(grid->y(), form->Panel1->geometry().bottom() + 1);
    // The grid must fill the gap between Panel1 and Gauge1 exactly and still show at least three
    // rows.
    EXPECT_EQ(grid->geometry().bottom() + 1, form->Gauge1->y());
    EXPECT_GE(grid->viewport()->height(), 3 * grid->rowHeight(0));
}

TEST_F(GridToolsTest, DescriptionTakesAWideWindowsFreeWidthAndKeepsItsOwn)
{
    const QString file = dir.filePath("estado-da-janela.ini");
    // Expected false here because the state file does not exist yet; after the form is closed it
    // exists, and a new form takes it with true.
    EXPECT_FALSE(form->useStateFile(file));
    fill(kProducts);
    const QHeaderView* titles = grid->horizontalHeader();
    // This width of 300 stands for the user's own choice for the description column.
    grid->setColumnWidth(1, 300); // the user's width
    for (const int width : {1600, 782, 1600}) {
        SCOPED_TRACE(width);
        form->resize(width, 600);
        QApplication::processEvents();
        // When the window is wider than 782, the columns fill the viewport and the description
        // takes the extra width. Back at 782, the description returns to 300 and the columns are
        // wider than the viewport.
        if (width > 782) {
            EXPECT_EQ(titles->length(), grid->viewport()->width());
            EXPECT_GT(titles->sectionSize(1), 300);
        } else {
            EXPECT_GT(titles->length(), grid->viewport()->width());
            EXPECT_EQ(titles->sectionSize(1), 300);
        }
    }
    // Closed wide: the remembered width is the user's.
    form->close();
    app::TForm1 again("/nonexistent/verificar-estoque.ini");
    EXPECT_TRUE(again.useStateFile(file));
    again.show();
    again.resize(782, 503);
    QApplication::processEvents();
    EXPECT_EQ(again.DBGrid1->horizontalHeader()->sectionSize(1), 300);
}

TEST_F(GridToolsTest, FilterMatchesCodeOrDescriptionIgnoringCaseAndAccents)
{
    fill(kProducts);
    const struct {
        const char* typed;
        std::vector<int> codes;
    } cases[] = {
        {"acai", {11, 12}}, {"AÇAÍ", {11, 12}},
        {"Açaí", {11, 12}}, {"agua", {10}},
        {"ÁGUA MIC", {10}}, {"12", {12, 112}},
        {" 112 ", {112}},   {"hidra", {112}},
        {"xyz", {}},        {"", {10, 11, 12, 112, 20, 3}},
    };
    for (const auto& c : cases) {
        tools->filterBox()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(shownCodes(), c.codes) << c.typed;
    }
}

TEST_F(GridToolsTest, CounterShowsTheFilteredTotalsByTheRefreshRule)
{
    fill(kProducts);
    EXPECT_EQ(tools->counter()->text(), "6 de 6 produtos");
    // 11: 2 x 12 = 24,00 and 2 x 20 = 40,00; 112 has a negative stock and counts nothing.
    tools->filterBox()->setText("a");
    // "a" matches every description except the empty one of code 3.
    EXPECT_EQ(shownCodes(), (std::vector<int>{10, 11, 12, 112, 20}));
    // "ac" matches 11, 12 and 112 ("abacate"). Cost: 2 x 12 = 24,00 plus 4 x 8,10 = 32,40, total
    // 56,40. Sale: 2 x 20 = 40,00, since 12 has no price. 112's stock of -3 adds nothing.
    tools->filterBox()->setText("ac");
    EXPECT_EQ(tools->counter()->text(), "3 de 6 produtos\ncusto 56,40; venda 40,00");
    tools->filterBox()->setText("hidratante");
    EXPECT_EQ(tools->counter()->text(), "1 de 6 produtos\ncusto 0,00; venda 0,00");
    // The whole stock's totals stay as they were.
    EXPECT_EQ(form->Label3->text(), "99,90"); // 36,25 + 24 + 32,40 + 7,25
    // Thousands are grouped with dots, and numbers under 1,000 are left as they are.
    EXPECT_EQ(app::groupedCount(3001), "3.001");
    EXPECT_EQ(app::groupedCount(1234567), "1.234.567");
    EXPECT_EQ(app::groupedCount(317), "317");
}

TEST_F(GridToolsTest, CtrlFFocusesTheFilterAndEscClearsIt)
{
    fill(kProducts);
    // Esc elsewhere in the window stays another control's (cancelling a refresh).
    int cancels = 0;
    // A window-level Escape shortcut counts cancels. Esc inside the filter box must clear it
    // without reaching the shortcut, while Esc on the grid must still reach it.
    QShortcut cancel(Qt::Key_Escape, form.get());
    QObject::connect(&cancel, &QShortcut::activated, [&cancels] { ++cancels; });
    grid->setFocus();
    // Ctrl+F is sent to the grid, not the filter box, so the shortcut must work from elsewhere in
    // the window.
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), tools->filterBox());
    QTest::keyClicks(tools->filterBox(), "batom");
    EXPECT_EQ(shownCodes(), std::vector<int>{20});
    QTest::keyClick(tools->filterBox(), Qt::Key_Escape);
    EXPECT_EQ(tools->filterBox()->text(), "");
    EXPECT_EQ(rows->rowCount(), 6);
    EXPECT_EQ(cancels, 0);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
}

TEST_F(GridToolsTest, TitleClicksSortAscendingDescendingThenTheRefreshOrder)
{
    fill(kProducts);
    const std::vector<int> refreshOrder{10, 11, 12, 112, 20, 3};
    const struct {
        int column;
        std::vector<int> ascending, descending;
    } cases[] = {
        {0, {3, 10, 11, 12, 20, 112}, {112, 20, 12, 11, 10, 3}},
        // Portuguese collation: "Água" among the A's; the empty text last either way.
        {1, {112, 11, 10, 20, 12, 3}, {12, 20, 10, 11, 112, 3}},
        // Ties (7,25) keep the refresh's order; the empty cost last either way.
        {3, {112, 10, 20, 12, 11, 3}, {11, 12, 10, 20, 112, 3}},
        // ESTOQUE, a calculated number, negatives first.
        {5, {112, 3, 20, 11, 12, 10}, {10, 12, 11, 20, 3, 112}},
    };
    for (const auto& c : cases) {
        clickTitle(c.column);
        EXPECT_EQ(shownCodes(), c.ascending) << c.column;
        EXPECT_TRUE(grid->horizontalHeader()->isSortIndicatorShown());
        EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), c.column);
        clickTitle(c.column);
        EXPECT_EQ(shownCodes(), c.descending) << c.column;
        EXPECT_EQ(grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        clickTitle(c.column);
        EXPECT_EQ(shownCodes(), refreshOrder) << c.column;
        EXPECT_FALSE(grid->horizontalHeader()->isSortIndicatorShown());
    }
}

TEST_F(GridToolsTest, CurrentProductFollowedAcrossSortAndFilter)
{
    fill(kProducts);
    makeCurrent(20);
    clickTitle(0);
    EXPECT_EQ(currentCode(), 20);
    clickTitle(0);
    EXPECT_EQ(currentCode(), 20);
    // "t" shows only 112 and 20 ("Batom", "abacate hidratante"), so 20 stays current.
    tools->filterBox()->setText("t");
    EXPECT_EQ(currentCode(), 20);
    // Under the descending code sort, "acai" shows 12 before 11, so 12 becomes current.
    tools->filterBox()->setText("acai"); // 20 no longer shown: the first shown row
    EXPECT_EQ(currentCode(), 12);
    tools->filterBox()->clear();
    EXPECT_EQ(currentCode(), 12);

    // Ctrl+Delete deletes the product under the cursor; the next one shown becomes current.
    makeCurrent(11); // descending by code: 112, 20, 12, 11, 10, 3
    {
        // The driver is given QMessageBox::Ok before the key press, and seen() must report that a
        // box appeared. The block ends its life before the rows are checked.
        apptest::BoxDriver ok(QMessageBox::Ok);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_TRUE(ok.seen());
    }
    EXPECT_EQ(shownCodes(), (std::vector<int>{112, 20, 12, 10, 3}));
    // The deletion reaches the source model too, not only the shown rows.
    EXPECT_EQ(form->DataSource1->rowCount(), 5);
    EXPECT_EQ(currentCode(), 10);
}

// A new result's search texts are made on another thread; a row deleted meanwhile must not
// come back, nor shift the texts of the rows after it.
TEST_F(GridToolsTest, RowDeletedWhileTheSearchTextsAreMadeStaysGone)
{
    std::vector<Product> many;
    // Odd i gives "Açaí i" and even i gives "Batom i", with code 1000 + i. 6,000 rows make the
    // test's delete and filter happen while the search texts are still being made.
    for (int i = 0; i < 6000; ++i)
        many.push_back({1000 + i, (i % 2 ? "Açaí " : "Batom ") + std::to_string(i), 1, 2, 1});
    fill(many);
    // 1001 is "Açaí 1", the first Açaí row.
    makeCurrent(1001);
    {
        apptest::BoxDriver ok(QMessageBox::Ok);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_TRUE(ok.seen());
    }
    tools->filterBox()->setText("acai");
    std::vector<int> expected;
    // The remaining Açaí rows are odd i from 3 up to 5999, in refresh order.
    for (int i = 3; i < 6000; i += 2)
        expected.push_back(1000 + i);
    EXPECT_EQ(shownCodes(), expected);
    // Descriptions compare as text, not as numbers. "Açaí 1001" (code 2001) sorts before "Açaí
    // 101" and "Açaí 3", so it comes first now that "Açaí 1" is gone.
    clickTitle(1); // by description: "Açaí 1" was the first, "Açaí 1001" comes next
    ASSERT_FALSE(shownCodes().empty());
    EXPECT_EQ(shownCodes().front(), 2001);
}

TEST_F(GridToolsTest, CtrlCCopiesTheSelectedRowsAsATable)
{
    fill({{7, "Gel \"forte\"\tazul", 1.5, 2.25, 3}, {8, "Sabonete", 1, 2, 10}});
    grid->setFocus();
    grid->selectAll();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    const QString titles = "CÓDIGO\tDESCRIÇÃO\tUND\tCUSTO\tPREÇO\tESTOQUE\tCENTRAL\tFILIAL\t"
                           "TOT.PREÇO VENDA\tTOT.PREÇO CUSTO\n";
    EXPECT_EQ(QApplication::clipboard()->text(),
              titles + "7\t\"Gel \"\"forte\"\"\tazul\"\tUN\t1,50\t2,25\t3\t03\t\t6,75\t4,50\n"
                       "8\tSabonete\tUN\t1,00\t2,00\t10\t10\t\t20,00\t10,00\n");
    // One row selected, and a moved column: the grid's own order.
    grid->horizontalHeader()->moveSection(1, 0);
    grid->clearSelection();
    makeCurrent(8);
    EXPECT_EQ(grid->selectedRowsText().section(u'\n', 1, 1),
              "Sabonete\t8\tUN\t1,00\t2,00\t10\t10\t\t20,00\t10,00");
}

TEST_F(GridToolsTest, CsvExportOfTheWholeGridIsTheReport)
{
    fill(kProducts);
    const QString file = dir.filePath("estoque.csv");
    // With no filter or sort, the file must equal the report text built from every row of the
    // result.
    tools->exportTo(file);
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().toStdString(), app::reportText(form->memEstoque().result()->rows));

    // Filtered and sorted: the rows shown, in their order, under their own totals.
    tools->filterBox()->setText("ac");
    // Sorted ascending by code: 11, 12, 112.
    clickTitle(0);
    tools->exportTo(file);
    QFile again(file); // a new file under the name
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(again.readAll()).split(u'\n');
    // Eight pieces: two totals, an empty line (the branch was read), the titles, three rows, and
    // the empty piece after the last newline.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], "TOTAL VALOR DE CUSTO;56,40");
    EXPECT_EQ(lines[1], "TOTAL VALOR DE VENDA;40,00");
    EXPECT_TRUE(lines[4].startsWith("11;AÇAÍ em pó;"));
    EXPECT_TRUE(lines[5].startsWith("12;Creme de açaí;"));
    EXPECT_TRUE(lines[6].startsWith("112;abacate hidratante;"));
}

TEST_F(GridToolsTest, XlsxExportReadsBackWithNumbersAndFormats)
{
    fill(kProducts);
    const QString file = dir.filePath("estoque.xlsx");
    {
        // The export runs under a comma-decimal C locale. The workbook must still hold numbers
        // such as 99.9, not text built with that locale.
        const BrazilianNumbers brazilian;
        tools->exportTo(file);
    }
    const QString out = readXlsx(file);
    const char* expected[] = {
        "sheets Estoque", "freeze A5", "A1 str 'TOTAL VALOR DE CUSTO' General bold",
        // The totals of the rows, in a money column wide enough for them.
        "D1 float 99.9 #,##0.00 bold", "D2 float 108.4 #,##0.00 bold",
        "A4 str 'CÓDIGO' General bold", "J4 str 'TOT.PREÇO CUSTO' General bold",
        "A5 int 10 General", "B5 str 'Água micelar' General", "D5 float 7.25 #,##0.00",
        "F5 int 5 General", "G5 int 5 00", "I5 float 52.5 #,##0.00",
        "A7 int 12 General", // 12 has no price: E7 is empty
        "F8 int -3 General", "A10 int 3 General", "width B 49",
        "width D 17", // as wide as the other money columns
    };
    for (const char* line : expected)
        EXPECT_TRUE(out.contains(QString::fromUtf8(line) + u'\n')) << line << "\n"
                                                                   << out.toStdString();
    // Row 7 is product 12, which has no price, so no E7 cell may exist.
    EXPECT_FALSE(out.contains("E7 ")) << out.toStdString();
    EXPECT_FALSE(out.contains("B10 ")) << out.toStdString(); // empty description: no cell
    EXPECT_FALSE(out.contains("A3 ")) << out.toStdString();  // the branch was read
    // Read back as the report would give it, the workbook is the CSV.
    const QString csv = dir.filePath("estoque.csv");
    tools->exportTo(csv);
    // Read back with the report option, the workbook must give the same text as the CSV export.
    EXPECT_EQ(readXlsx(file, {"--as-report"}), fileText(csv));
}

// After Ctrl+Delete the labels keep the refresh's totals; an export's are those of its rows.
TEST_F(GridToolsTest, ExportTotalsAreThoseOfTheRowsItHolds)
{
    fill(kProducts);
    // Deleting 10 removes its cost total of 5 x 7,25 = 36,25 and its sale total of 5 x 10,50 =
    // 52,50.
    makeCurrent(10);
    {
        apptest::BoxDriver ok(QMessageBox::Ok);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_TRUE(ok.seen());
    }
    // The labels keep the refresh's totals; the file's are 99,90 and 108,40 without 10's
    // 36,25 and 52,50.
    EXPECT_EQ(form->Label3->text(), "99,90");
    EXPECT_EQ(form->Label4->text(), "108,40");
    const QString csv = dir.filePath("estoque.csv");
    tools->exportTo(csv);
    // 99,90 - 36,25 = 63,65 and 108,40 - 52,50 = 55,90.
    EXPECT_TRUE(
        fileText(csv).startsWith("TOTAL VALOR DE CUSTO;63,65\nTOTAL VALOR DE VENDA;55,90\n\n"))
        << fileText(csv).toStdString();
    const QString xlsx = dir.filePath("estoque.xlsx");
    tools->exportTo(xlsx);
    const QString out = readXlsx(xlsx);
    EXPECT_TRUE(out.contains("D1 float 63.65 #,##0.00 bold\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("D2 float 55.9 #,##0.00 bold\n")) << out.toStdString();
}

// A text a spreadsheet would run gets a "'" in a CSV and in a copy; a control character shows
// as its picture everywhere; numbers stay as they are.
TEST_F(GridToolsTest, TextsASpreadsheetWouldRunAreEscaped)
{
    // Units are tested as well as descriptions. Product 31's stock of -1 also shows the negative
    // central as "-01" and negative totals. The explicit length 10 keeps the NUL byte, at which a
    // C string would end.
    fill({{30, "=cmd|' /C calc'!A0", 1, 2, 1, "=2+2"},
          {31, "-Hena", 1, 2, -1, "@UN"},
          {32, "\tTab", 1, 2, 1, "+UN"},
          {33, "\rRetorno", 1, 2, 1},
          {34, std::string("nul\0byte\x01\x7f", 10), 1, 2, 1},
          {35, "a=b", 1, 2, 1}});
    const struct {
        // The CSV prefixes "'" to texts starting with =, -, @, + or a tab. A carriage return gets
        // the prefix and quotes as well. Control characters become their Unicode pictures, and
        // "a=b" stays as it is because = is not first.
        const char* csv;  // the row as Exportar's CSV has it
        // In the copy, the tab is also the field separator, so a description holding one is quoted
        // as well as prefixed.
        const char* copy; // as Ctrl+C copies it
        // The workbook keeps the description without the "'" prefix, while control characters
        // still become their pictures.
        const char* xlsx; // the description as the workbook holds it
    } cases[] = {
        {"30;'=cmd|' /C calc'!A0;'=2+2;1,00;2,00;1;01;;2,00;1,00",
         "30\t'=cmd|' /C calc'!A0\t'=2+2\t1,00\t2,00\t1\t01\t\t2,00\t1,00",
         "B5 str \"=cmd|' /C calc'!A0\" General"},
        {"31;'-Hena;'@UN;1,00;2,00;-1;-01;;-2,00;-1,00",
         "31\t'-Hena\t'@UN\t1,00\t2,00\t-1\t-01\t\t-2,00\t-1,00", "B6 str '-Hena' General"},
        {"32;'\tTab;'+UN;", "32\t\"'\tTab\"\t'+UN\t", "B7 str '\\tTab' General"},
        {"33;\"'\rRetorno\";UN;", "33\t\"'\rRetorno\"\tUN\t", "B8 str '\\rRetorno' General"},
        {"34;nul\u2400byte\u2401\u2421;UN;", "34\tnul\u2400byte\u2401\u2421\tUN\t",
         "B9 str 'nul\u2400byte\u2401\u2421' General"},
        {"35;a=b;UN;", "35\ta=b\tUN\t", "B10 str 'a=b' General"},
    };
    const QString csv = dir.filePath("estoque.csv");
    tools->exportTo(csv);
    const QString xlsx = dir.filePath("estoque.xlsx");
    tools->exportTo(xlsx);
    const QString out = readXlsx(xlsx);
    grid->setFocus();
    grid->selectAll();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    for (const auto& c : cases) {
        // A leading newline anchors each case to the start of a row.
        EXPECT_TRUE(fileText(csv).contains(u'\n' + QString::fromUtf8(c.csv)))
            << c.csv << "\n"
            << fileText(csv).toStdString();
        EXPECT_TRUE(copied.contains(u'\n' + QString::fromUtf8(c.copy))) << c.copy << "\n"
                                                                        << copied.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.xlsx) + u'\n')) << c.xlsx << "\n"
                                                                     << out.toStdString();
    }
}

// A refresh that could not read the branch: every export and the print say so under the
// totals; one that could says nothing.
TEST_F(GridToolsTest, BranchMissingNoteUnderTheTotals)
{
    fill(kProducts);
    const QString note = QStringLiteral("Filial indisponível: valores só da loja central");
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing);
        tools->setBranchMissing(missing);
        const QString csv = dir.filePath("estoque.csv");
        tools->exportTo(csv);
        const QStringList lines = fileText(csv).split(u'\n');
        ASSERT_GT(lines.size(), 4);
        EXPECT_EQ(lines[2], missing ? note : QString());
        EXPECT_TRUE(lines[missing ? 4 : 3].startsWith("CÓDIGO;")) << lines.join('\n').toStdString();
        const QString xlsx = dir.filePath("estoque.xlsx");
        tools->exportTo(xlsx);
        EXPECT_EQ(readXlsx(xlsx).contains("A3 str '" + note + "' General bold\n"), missing);
        const QString pdf = dir.filePath("estoque.pdf");
        tools->printToPdf(pdf);
        EXPECT_EQ(run("pdftotext", {"-layout", pdf, "-"}).contains(note), missing);
    }
}

// A new workbook gets the permissions the umask gives, as a CSV does; one that replaces a
// file keeps that file's.
TEST_F(GridToolsTest, ExportedFilesFollowTheUmask)
{
    fill(kProducts);
    using std::filesystem::perms;
    // Under umask 027 a new file gets 0666 & ~027 = 0640, that is rw-r-----. The old mask is
    // restored at the end.
    const mode_t previous = umask(027);
    for (const char* name : {"novo.csv", "novo.xlsx"}) {
        const std::string file = dir.filePath(name).toStdString();
        tools->exportTo(QString::fromStdString(file));
        EXPECT_EQ(std::filesystem::status(file).permissions(),
                  perms::owner_read | perms::owner_write | perms::group_read)
            << name;
        // The file is narrowed to 0600 before a second export over it; the rewrite must keep 0600
        // and not reapply the umask.
        std::filesystem::permissions(file, perms::owner_read | perms::owner_write);
        tools->exportTo(QString::fromStdString(file));
        EXPECT_EQ(std::filesystem::status(file).permissions(),
                  perms::owner_read | perms::owner_write)
            << name;
    }
    umask(previous);
}

TEST_F(GridToolsTest, FailedWriteNamesTheFileAndLeavesNothing)
{
    fill(kProducts);
    // A folder that cannot hold files: its name is taken by a plain file.
    QFile blocker(dir.filePath("pasta"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const char* name : {"pasta/estoque.csv", "pasta/estoque.xlsx"}) {
        const QString file = dir.filePath(name);
        try {
            tools->exportTo(file);
            // Reached only when exportTo did not throw.
            ADD_FAILURE() << name;
        } catch (const app::ExportError& e) {
            // The error message must contain the full path that was asked for.
            EXPECT_TRUE(std::string(e.what()).find(file.toStdString()) != std::string::npos)
                << e.what();
        }
    }
    // Hidden entries are listed too, so a leftover temporary file of either format would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"pasta"});
}

TEST_F(GridToolsTest, PdfHasTheHeaderTitlesAndPageNumbers)
{
    // 3,000 rows give the totals 4.500,00 and 6.750,00 and more than 30 pages.
    std::vector<Product> many;
    for (int code = 1; code <= 3000; ++code)
        many.push_back({code, "Produto " + std::to_string(code), 1.5, 2.25, 1});
    fill(many);
    tools->setRefreshedAt("13/12/2026 08:30");
    tools->filterBox()->setText("produto");
    const QString file = dir.filePath("estoque.pdf");
    tools->printToPdf(file);

    QPrinter printer(QPrinter::HighResolution);
    app::GridPrinter::setUpPrinter(printer);
    // The page count is computed with the same printer setup, rows, header and print header as
    // printToPdf. pdfinfo must then report exactly that many pages.
    const int pages =
        app::GridPrinter(*rows, *grid->horizontalHeader(), tools->printHeader()).pageCount(printer);
    EXPECT_GT(pages, 30);
    EXPECT_TRUE(run("pdfinfo", {file})
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\n").arg(pages))));
    const QString first = run("pdftotext", {"-f", "1", "-l", "1", "-layout", file, "-"});
    for (const QString& text :
         {QStringLiteral("Verificar Estoque"), QStringLiteral("Atualizado em 13/12/2026 08:30"),
          QStringLiteral("TOTAL VALOR DE CUSTO"), QStringLiteral("4.500,00"),
          QStringLiteral("6.750,00"),
          QStringLiteral("Filtro: \"produto\" (3.000 de 3.000 produtos; custo 4.500,00; venda "
                         "6.750,00)"),
          QStringLiteral("DESCRIÇÃO"), QStringLiteral("Produto 1 "),
          QStringLiteral("Página 1 de %1").arg(pages)})
        EXPECT_TRUE(first.contains(text)) << text.toStdString() << "\n" << first.toStdString();
    const QString last = run("pdftotext", {"-f", QString::number(pages), "-l",
                                           QString::number(pages), "-layout", file, "-"});
    // The last page holds the last product and repeats the column titles.
    EXPECT_TRUE(last.contains("Produto 3000")) << last.toStdString();
    EXPECT_TRUE(last.contains("CÓDIGO"));
    EXPECT_TRUE(last.contains(QStringLiteral("Página %1 de %1").arg(pages)));
}

TEST_F(GridToolsTest, LayoutIsRememberedAndADamagedStateFileIgnored)
{
    // The folders in this path do not exist yet; closing the form must create them along with the
    // file.
    const QString file = dir.filePath("config/verificar-estoque/estado-da-janela.ini");
    fill(kProducts);
    EXPECT_FALSE(form->useStateFile(file));
    form->resize(700, 400);
    grid->setColumnWidth(2, 77);
    // Moves ESTOQUE (logical column 5) to the first visual position.
    grid->horizontalHeader()->moveSection(5, 0);
    // Two clicks sort the cost column descending.
    clickTitle(3);
    clickTitle(3);
    form->close();
    ASSERT_TRUE(QFile::exists(file));

    for (const bool damaged : {false, true}) {
        if (damaged) {
            QFile state(file);
            ASSERT_TRUE(state.open(QIODevice::WriteOnly));
            // Broken values in every key the layout uses; the form must reject the whole file and
            // keep its defaults.
            state.write("[janela]\ngeometria=@ByteArray(lixo\n[grade\ncolunas=\x01\x02\n"
                        "ordem_coluna=quarenta\n");
        }
        app::TForm1 again("/nonexistent/verificar-estoque.ini");
        EXPECT_EQ(again.useStateFile(file), !damaged);
        const QHeaderView* titles = again.DBGrid1->horizontalHeader();
        app::StockProxyModel* view = again.DBGrid1->shownRows();
        if (!damaged) {
            EXPECT_EQ(again.size(), QSize(700, 400));
            EXPECT_EQ(titles->sectionSize(2), 77);
            EXPECT_EQ(titles->logicalIndex(0), 5);
            EXPECT_EQ(view->sortColumn(), 3);
            EXPECT_EQ(view->sortOrder(), Qt::DescendingOrder);
            EXPECT_EQ(titles->sortIndicatorSection(), 3);
        } else {
            // Defaults: columns in model order and no sort column (-1).
            EXPECT_EQ(titles->logicalIndex(0), 0);
            EXPECT_EQ(view->sortColumn(), -1);
        }
    }
}

} // namespace
