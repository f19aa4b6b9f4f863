/*
 * Checks the main form with no store involved. It covers the initial texts, colours and font, the
 * layout at and away from the 782x503 design size, the right-anchored value labels, how the grid
 * shows and moves through rows, the Ctrl+Delete confirmation, Qt's Portuguese translations and how
 * a settings error reaches the error box. The fixture builds the form over a settings path that
 * does not exist, and addRows hands it made-up rows through showResult, as a refresh would, so
 * grid tests need no server. Tests call showAtDesignSize before any check on geometry, focus or
 * pixels, since those rely on a shown, active window.
 */
#include <app/AutoSizeLabel.h>
#include <app/ErrorBox.h>
#include <app/Gauge.h>
#include <app/GridColumns.h>
#include <app/GridTitles.h>
#include <app/StockGrid.h>
#include <app/StockTableModel.h>
#include <app/WindowMain.h>
#include <app/uEstoque.h>

#include "BoxDriver.h"
#include "ResultRows.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class WindowTest : public ::testing::Test {
protected:
    // The form is built but not shown here, so each test chooses when to show it.
    void SetUp() override
    {
        // Never connects: nothing here reaches a store.
        form = std::make_unique<app::TForm1>("/nonexistent/verificar-estoque.ini");
    }

    void showAtDesignSize()
    {
        form->resize(782, 503);
        form->show();
        form->activateWindow();
        // Keyboard and focus checks need the window to be active, and the ASSERT stops the test if
        // it never becomes so.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // A result shown as a refresh would leave it.
    void addRows(std::initializer_list<int> codes)
    {
        std::vector<stock::StockRow> rows;
        for (int code : codes) {
            stock::StockRow row;
            row.codprod = code;
            row.descricao = "Produto " + std::to_string(code);
            row.und = "UN";
            row.custo = 1.5;
            row.preco = 2.25;
            row.qt1 = code;
            rows.push_back(row);
        }
        // stockResult wraps the rows in a result value that showResult accepts.
        form->showResult(apptest::stockResult(std::move(rows)));
    }

    QString cell(int row, int column) const
    {
        return form->DataSource1->index(row, column).data().toString();
    }
    int gridRow() const { return form->DBGrid1->currentIndex().row(); }

    std::unique_ptr<app::TForm1> form;
};

TEST_F(WindowTest, InitialState)
{
    showAtDesignSize();
    EXPECT_EQ(form->windowTitle(), "Verificar Estoque");
    EXPECT_EQ(form->Button1->text(), "Atualizar");
    EXPECT_EQ(form->Label1->text(), "TOTAL VALOR DE CUSTO");
    EXPECT_EQ(form->Label2->text(), "TOTAL VALOR DE VENDA");
    EXPECT_TRUE(form->Label1->font().bold());
    EXPECT_FALSE(form->Label3->font().bold());
    // Before any run both totals read zero in the comma format.
    EXPECT_EQ(form->Label3->text(), "0,00");
    EXPECT_EQ(form->Label4->text(), "0,00");
    // The value labels are drawn in navy.
    EXPECT_EQ(form->Label3->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_TRUE(form->Gauge1->isVisible());
    EXPECT_EQ(form->Gauge1->progress(), 0);
    // Before a run the gauge's maximum is 100, not a row count.
    EXPECT_EQ(form->Gauge1->maxValue(), 100);
    EXPECT_EQ(form->Gauge1->percentDone(), 0);
    EXPECT_FALSE(form->CancelButton->isVisible()); // only while a refresh runs
    EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1);

    // Nothing opened: the titles over no rows.
    EXPECT_FALSE(form->data().Central.connected());
    EXPECT_EQ(form->DataSource1->rowCount(), 0);
    ASSERT_EQ(form->DataSource1->columnCount(), 10);
    for (int column = 0; column < 10; ++column) {
        // Titles come from kGridColumns in order, one per model column.
        const std::string_view title = app::kGridColumns[column].title;
        EXPECT_EQ(form->DataSource1->headerData(column, Qt::Horizontal, Qt::DisplayRole),
                  QString::fromUtf8(title.data(), title.size()));
    }

    // Tahoma when Debian's copy is there, the system sans otherwise; 11 pixels either way.
    if (QFile::exists("/usr/share/wine/fonts/tahoma.ttf")) {
        EXPECT_EQ(QFontInfo(form->font()).family(), "Tahoma");
    }
    EXPECT_EQ(form->font().pixelSize(), 11);
}

TEST_F(WindowTest, LayoutAtDesignSizeAndAfterResizing)
{
    showAtDesignSize();
    // The panel's contents have fixed positions relative to the form's top-left corner.
    EXPECT_EQ(form->Button1->geometry(), QRect(8, 8, 75, 25));
    EXPECT_EQ(form->Label1->pos(), QPoint(96, 7));
    EXPECT_EQ(form->Label2->pos(), QPoint(97, 22));
    EXPECT_EQ(form->Label3->geometry().right() + 1, 334);
    EXPECT_EQ(form->Label4->geometry().right() + 1, 334);
    EXPECT_EQ(form->Label3->y(), 7);
    EXPECT_EQ(form->Label4->y(), 22);
    EXPECT_EQ(form->Panel1->frameShadow(), QFrame::Raised);
    EXPECT_EQ(form->Panel1->lineWidth(), 1);

    // The panel spans the top, the gauge is a 21-pixel strip at the bottom, and the grid fills
    // what lies between. At 782x503, for example, the gauge starts at 503 - 21 = 482 and the grid
    // runs from y 41 with height 482 - 41 = 441. At 600x300 the panel grows to 74, leaving 300 -
    // 21 - 74 = 205 for the grid.
    struct Case {
        int width, height;
        QRect panel, grid, gauge;
    };
    const Case cases[] = {
        {782, 503, {0, 0, 782, 41}, {0, 41, 782, 441}, {0, 482, 782, 21}},
        {1024, 700, {0, 0, 1024, 41}, {0, 41, 1024, 638}, {0, 679, 1024, 21}},
        // Too narrow for the tools beside the totals: a second row holds them.
        {600, 300, {0, 0, 600, 74}, {0, 74, 600, 205}, {0, 279, 600, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        form->resize(c.width, c.height);
        // Lets the resize and its layout pass take effect before the geometry is read.
        QApplication::processEvents();
        ASSERT_EQ(form->size(), QSize(c.width, c.height));
        EXPECT_EQ(form->Panel1->geometry(), c.panel);
        EXPECT_EQ(form->DBGrid1->geometry(), c.grid);
        EXPECT_EQ(form->Gauge1->geometry(), c.gauge);
        // The cancel control sits over the gauge's right end.
        EXPECT_EQ(form->CancelButton->geometry(), QRect(c.width - 75, c.gauge.y(), 75, 21));
        // The panel's contents keep their places.
        EXPECT_EQ(form->Button1->geometry(), QRect(8, 8, 75, 25));
        EXPECT_EQ(form->Label3->geometry().right() + 1, 334);
    }
}

TEST_F(WindowTest, ValueLabelsGrowLeftwardsFromTheirRightEdge)
{
    showAtDesignSize();
    int lastWidth = 0;
    for (const char* text :
         {"0,00", "12,50", "1.234,50", "1.234.567,89", "123.456.789.012.345,67"}) {
        SCOPED_TRACE(text);
        // Each text is longer than the one before, from zero up to a value with five thousands
        // groups.
        form->Label3->setCaption(text);
        form->Label4->setCaption(text);
        for (const QLabel* label :
             {static_cast<QLabel*>(form->Label3), static_cast<QLabel*>(form->Label4)}) {
            EXPECT_EQ(label->text(), text);
            EXPECT_EQ(label->geometry().right() + 1, 334);
            // The label is at least as wide as its text, so no digit is cut off.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text));
        }
        EXPECT_EQ(form->Label3->y(), 7);
        EXPECT_EQ(form->Label4->y(), 22);
        // The width grows strictly with each longer text while the right edge stays at 334, so the
        // label grows to the left.
        EXPECT_GT(form->Label3->width(), lastWidth);
        lastWidth = form->Label3->width();
    }
    // A long value reaches over the captions; the captions stay where they were.
    EXPECT_LT(form->Label3->x(), form->Label1->geometry().right());
    EXPECT_EQ(form->Label1->pos(), QPoint(96, 7));
    // Both kinds of label share one height, keeping caption and value on the same line.
    EXPECT_EQ(form->Label3->height(), form->Label1->height());
}

TEST_F(WindowTest, GridShowsDisplayTextsAlignedAndColouredPerColumn)
{
    showAtDesignSize();
    addRows({7, 12});
    app::StockTableModel& model = *form->DataSource1;
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(cell(0, 0), "7");
    EXPECT_EQ(cell(0, 1), "Produto 7");
    EXPECT_EQ(cell(0, 2), "UN");
    EXPECT_EQ(cell(0, 3), "1,50");
    EXPECT_EQ(cell(1, 5), "12");    // qt, calculated
    EXPECT_EQ(cell(0, 6), "07");    // qt1 "00"
    EXPECT_EQ(cell(0, 7), "");      // qt2 empty
    EXPECT_EQ(cell(1, 8), "27,00"); // 12 x 2.25
    EXPECT_EQ(cell(1, 9), "18,00"); // 12 x 1.5

    for (int column = 0; column < 10; ++column) {
        SCOPED_TRACE(column);
        const QModelIndex index = model.index(0, column);
        const auto alignment = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        // Only description and unit are text columns, aligned left, while every numeric column is
        // aligned right.
        const bool text = column == 1 || column == 2;
        EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, text ? Qt::AlignLeft : Qt::AlignRight);
        const std::uint32_t rgb = app::kGridColumns[column].background;
        const QVariant background = index.data(Qt::BackgroundRole);
        // A background of zero in kGridColumns means the column supplies no BackgroundRole data at
        // all.
        if (rgb)
            EXPECT_EQ(background.value<QColor>(), QColor(QRgb(rgb)));
        else
            EXPECT_FALSE(background.isValid());
        // No cell is editable, whatever its column.
        EXPECT_FALSE(model.flags(index) & Qt::ItemIsEditable);
    }
    EXPECT_EQ(model.index(0, 5).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
    EXPECT_EQ(model.index(0, 9).data(Qt::BackgroundRole).value<QColor>(), QColor(240, 202, 166));

    // Widths: descricao as set, the others from their field and title.
    app::StockGrid& grid = *form->DBGrid1;
    // The description column has a fixed width of 259 pixels.
    EXPECT_EQ(grid.columnWidth(1), 259);
    const int digit = grid.fontMetrics().horizontalAdvance('0');
    for (int column : {0, 2, 3, 4, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE(column);
        // The unit column needs room for 5 digits and the others for 10.
        const int chars = column == 2 ? 5 : 10;
        // Each width is the grid's default for that column and is at least as wide as both its
        // character count and its title.
        EXPECT_EQ(grid.columnWidth(column), grid.defaultColumnWidth(column));
        EXPECT_GE(grid.columnWidth(column), chars * digit);
        EXPECT_GE(grid.columnWidth(column),
                  grid.horizontalHeader()->fontMetrics().horizontalAdvance(
                      model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
    }
}

TEST_F(WindowTest, KeysMoveRowsAndTabMovesTheColumnWrappingRows)
{
    showAtDesignSize();
    addRows({1, 2, 3});
    app::StockGrid* grid = form->DBGrid1;
    ASSERT_EQ(QApplication::focusWidget(), grid);

    // Right and Left move between rows here, not between columns.
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(gridRow(), 1);
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(gridRow(), 0);
    QTest::keyClick(grid, Qt::Key_End);
    EXPECT_EQ(gridRow(), 2);
    QTest::keyClick(grid, Qt::Key_Home);
    EXPECT_EQ(gridRow(), 0);

    // Tab through the ten columns of row 0 to the first column of row 1, and back.
    EXPECT_EQ(grid->currentIndex().column(), 0);
    // Nine Tabs from column 0 reach column 9, and the tenth wraps to the first column of the next
    // row.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 9));
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 0));
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 9));
    EXPECT_EQ(QApplication::focusWidget(), grid); // Tab never leaves the grid

    // Whole rows are selected; nothing can be edited or inserted.
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(0, {}));
    // F2, Insert and typing must neither edit nor add rows.
    QTest::keyClick(grid, Qt::Key_F2);
    QTest::keyClick(grid, Qt::Key_Insert);
    QTest::keyClicks(grid, "abc");
    // End moves to the last row, row 2, and Down on the last row stays there, which is why row 2
    // is expected after the title click.
    QTest::keyClick(grid, Qt::Key_End);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(form->DataSource1->rowCount(), 3);
    EXPECT_EQ(cell(0, 1), "Produto 1");
    EXPECT_EQ(QApplication::focusWidget(), grid);

    // A title click sorts nothing and keeps the current row.
    const QHeaderView* titles = grid->horizontalHeader();
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(1) + 5, titles->height() / 2));
    EXPECT_EQ(gridRow(), 2);
    EXPECT_EQ(cell(0, 0), "1");
}

TEST_F(WindowTest, CurrentRowIsHighlightedOnlyWhileTheGridHasTheFocus)
{
    showAtDesignSize();
    addRows({1, 2});
    app::StockGrid* grid = form->DBGrid1;
    const QRect firstCell = grid->visualRect(grid->model()->index(0, 0));
    // The colour is sampled 2 pixels inside the cell's left edge, at the centre's height, away
    // from the text.
    const QPoint probe = firstCell.center() + QPoint(0, 0);
    const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);

    ASSERT_TRUE(grid->hasFocus());
    const QColor focused =
        grid->viewport()->grab().toImage().pixelColor(firstCell.left() + 2, probe.y());
    // With the focus on the grid, the current row is painted in the active highlight colour.
    EXPECT_EQ(focused, highlight);

    // Moving the focus to the button should leave the row without that colour.
    form->Button1->setFocus();
    QApplication::processEvents();
    const QColor unfocused =
        grid->viewport()->grab().toImage().pixelColor(firstCell.left() + 2, probe.y());
    EXPECT_NE(unfocused, highlight);
}

TEST_F(WindowTest, IndicatorMarksTheCurrentRowAndTitlesLightUpUnderThePointer)
{
    showAtDesignSize();
    addRows({1, 2, 3});
    app::StockGrid* grid = form->DBGrid1;
    grid->setCurrentIndex(grid->model()->index(1, 0));

    QHeaderView* indicator = grid->verticalHeader();
    const QImage rows = indicator->viewport()->grab().toImage();
    // The mark is looked for in the indicator's text colour, scanning every pixel of each row's
    // section.
    const QColor mark = indicator->palette().color(QPalette::WindowText);
    const auto marked = [&](int row) {
        const int top = indicator->sectionViewportPosition(row);
        for (int y = top; y < top + indicator->sectionSize(row); ++y)
            for (int x = 0; x < rows.width(); ++x)
                if (rows.pixelColor(x, y) == mark)
                    return true;
        return false;
    };
    EXPECT_FALSE(marked(0));
    EXPECT_TRUE(marked(1));
    EXPECT_FALSE(marked(2));

    auto* titles = static_cast<app::GridTitles*>(grid->horizontalHeader());
    // The point lies 4 pixels in from the section's right edge and 3 up from the bottom, away from
    // the title text.
    const auto corner = [&](int section) {
        return QPoint(titles->sectionViewportPosition(section) + titles->sectionSize(section) - 4,
                      titles->height() - 3);
    };
    const QColor before = titles->viewport()->grab().toImage().pixelColor(corner(2));
    QTest::mouseMove(titles->viewport(), corner(2));
    // Only the section under the pointer changes colour, while its neighbour, section 3, keeps the
    // earlier colour.
    EXPECT_EQ(titles->hotSection(), 2);
    const QImage hot = titles->viewport()->grab().toImage();
    EXPECT_NE(hot.pixelColor(corner(2)), before);
    EXPECT_EQ(hot.pixelColor(corner(3)), before);
}

TEST_F(WindowTest, CtrlDeleteAsksThenDeletesFromTheStockTableOnly)
{
    showAtDesignSize();
    addRows({1, 2, 3});
    form->Label3->setCaption("9,99");
    app::StockGrid* grid = form->DBGrid1;

    // Starts at row 1, column 3, so the test can check that the column is kept after a deletion.
    grid->setCurrentIndex(grid->model()->index(1, 3));
    ASSERT_EQ(gridRow(), 1);
    // A deletion is told as the removal of its row, never as a new table.
    int resets = 0;
    std::vector<int> removed;
    QObject::connect(form->DataSource1, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(form->DataSource1, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) {
                         for (int row = first; row <= last; ++row)
                             removed.push_back(row);
                     });

    {
        // Cancel on the confirmation leaves the rows and the current row as they were.
        apptest::BoxDriver cancel(QMessageBox::Cancel);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_TRUE(cancel.seen());
        EXPECT_EQ(cancel.caption(), "Confirm");
        EXPECT_EQ(cancel.text(), "Delete record?");
        EXPECT_EQ(cancel.buttons(), QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(cancel.defaultButton(), QMessageBox::Ok);
    }
    EXPECT_EQ(form->DataSource1->rowCount(), 3);
    EXPECT_EQ(gridRow(), 1);

    {
        apptest::BoxDriver ok(QMessageBox::Ok);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_TRUE(ok.seen());
    }
    // Row 1 (code 2) is gone, the current index stays at row 1, now code 3, and column 3 is kept.
    ASSERT_EQ(form->DataSource1->rowCount(), 2);
    ASSERT_EQ(form->DataSource1->rowCount(), 2);
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(1, 0), "3");
    EXPECT_EQ(gridRow(), 1); // the row after the deleted one
    EXPECT_EQ(grid->currentIndex().column(), 3);
    // Deleting rows does not change the totals shown.
    EXPECT_EQ(form->Label3->text(), "9,99"); // the totals stay

    {
        apptest::BoxDriver ok(QMessageBox::Ok);
        // Row 1 is now the last row, so after it goes the current row moves back to 0.
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier); // the last row
        ASSERT_TRUE(ok.seen());
    }
    EXPECT_EQ(form->DataSource1->rowCount(), 1);
    EXPECT_EQ(gridRow(), 0); // the new last row
    EXPECT_EQ(cell(0, 0), "1");

    {
        apptest::BoxDriver ok(QMessageBox::Ok);
        // Deleting the only row left gives removals 1, 1 and 0 in all.
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    }
    EXPECT_EQ(form->DataSource1->rowCount(), 0);
    EXPECT_EQ(form->DataSource1->rowCount(), 0);
    EXPECT_EQ(removed, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(resets, 0);

    // On an empty grid nothing is asked.
    apptest::BoxDriver none(QMessageBox::Ok);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    // The short wait gives a box time to appear before seen() is read.
    QTest::qWait(30);
    EXPECT_FALSE(none.seen());
}

// Qt's own dialogs speak the user's language; the program's own boxes keep their texts.
TEST_F(WindowTest, QtDialogsInPortugueseWhileTheDeleteBoxKeepsItsTexts)
{
    QTranslator translator;
    // Translations for Brazilian Portuguese are installed before the form is shown.
    ASSERT_TRUE(
        app::installQtTranslations(translator, QLocale(QLocale::Portuguese, QLocale::Brazil)));
    const char* texts[][3] = {
        {"QMessageBox", "Show Details...", "Mostrar detalhes..."},
        {"QFileDialog", "Look in:", "Procurar em:"},
        {"QFileDialog", "File &name:", "&Nome do arquivo:"},
        {"QPrintDialog", "Print", "Imprimir"},
    };
    // Each entry checks a Qt context, its English source text and its Portuguese translation.
    for (const auto& [context, english, portuguese] : texts)
        EXPECT_EQ(QCoreApplication::translate(context, english).toStdString(), portuguese);
    QDialogButtonBox save(QDialogButtonBox::Save);
    // The mnemonic ampersand is removed before comparing the Save button's text.
    EXPECT_EQ(save.button(QDialogButtonBox::Save)->text().remove(u'&').toStdString(), "Salvar");

    showAtDesignSize();
    addRows({1});
    apptest::BoxDriver cancel(QMessageBox::Cancel);
    QTest::keyClick(form->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_TRUE(cancel.seen());
    EXPECT_EQ(cancel.caption(), "Confirm");
    EXPECT_EQ(cancel.text(), "Delete record?");
    // Even with Portuguese installed, the delete box's buttons stay in English.
    EXPECT_EQ(cancel.buttonTexts(), (std::vector<std::string>{"OK", "Cancel"}));
}

TEST_F(WindowTest, ButtonRunsTheRefreshAndItsErrorGoesToTheErrorBox)
{
    showAtDesignSize();
    apptest::BoxDriver driver(QMessageBox::Ok);
    form->Button1->setFocus();
    // No settings file: that error alone, in the default box, before any store is tried.
    QTest::keyClick(form->Button1, Qt::Key_Space);
    ASSERT_EQ(driver.boxes().size(), 1u);
    const apptest::BoxDriver::Box& error = driver.boxes()[0];
    EXPECT_NE(error.text.find("/nonexistent/verificar-estoque.ini"), std::string::npos)
        << error.text;
    // The error text ends with a full stop.
    EXPECT_EQ(error.text.back(), '.');
    EXPECT_EQ(error.caption, app::applicationTitle().toStdString());
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // The program goes on: Enter on the button runs it again.
    QTest::keyClick(form->Button1, Qt::Key_Return);
    EXPECT_EQ(driver.boxes().size(), 2u);
    EXPECT_FALSE(form->CancelButton->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Label3->text(), "0,00");
}

} // namespace
