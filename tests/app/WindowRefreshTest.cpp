#include <app/AutoSizeLabel.h>
#include <app/Gauge.h>
#include <app/StockGrid.h>
#include <app/StockTableModel.h>
#include <app/uEstoque.h>

#include "BoxDriver.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <tests/support/TestServers.h>

#include <chrono>
#include <memory>

namespace {

using testsupport::Store;

class WindowRefreshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::loadFixture(Store::Central, "app.sql");
        testsupport::loadFixture(Store::Branch, "app.sql");
        form = std::make_unique<app::TForm1>(testsupport::settingsPath());
        form->resize(782, 503);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    QString cell(int row, int column) const
    {
        return form->DataSource1->index(row, column).data().toString();
    }

    std::unique_ptr<app::TForm1> form;
};

TEST_F(WindowRefreshTest, ClickOnAtualizarFillsGridLabelsAndGauge)
{
    apptest::BoxDriver boxes(QMessageBox::Ok);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_FALSE(boxes.seen());

    // Ordered by description; both stores hold the same quantities.
    ASSERT_EQ(form->DataSource1->rowCount(), 4);
    const char* expected[4][10] = {
        {"10", "Batom matte", "UN", "12,35", "25,90", "6", "03", "03", "155,40", "74,10"},
        {"11", "Creme hidratante 400 ml", "FR", "21,00", "39,90", "24", "12", "12", "957,60",
         "504,00"},
        {"12", "Esponja", "UN", "1,20", "4,50", "0", "00", "00", "0,00", "0,00"},
        {"13", "Shampoo 1 litro", "FR", "800,00", "1.299,99", "2", "01", "01", "2.599,98",
         "1.600,00"},
    };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 10; ++column)
            EXPECT_EQ(cell(row, column), QString::fromUtf8(expected[row][column]))
                << "row " << row << " column " << column;

    EXPECT_EQ(form->Label3->text(), "2.178,10");
    EXPECT_EQ(form->Label4->text(), "3.712,98");
    EXPECT_EQ(form->Label3->geometry().right() + 1, 334);
    EXPECT_EQ(form->Gauge1->maxValue(), 4);
    EXPECT_EQ(form->Gauge1->progress(), 4);
    EXPECT_EQ(form->Gauge1->percentDone(), 100);
    EXPECT_EQ(form->DBGrid1->currentIndex().row(), 0);
    EXPECT_EQ(QApplication::focusWidget(), form->Button1);

    // A second click reads the stores again and shows each product once.
    testsupport::execSql(Store::Branch, "update cadprod set qtestoque = 0");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(form->DataSource1->rowCount(), 4);
    EXPECT_EQ(cell(1, 5), "12");
    EXPECT_EQ(form->Label3->text(), "1.089,05");
}

TEST_F(WindowRefreshTest, CloseDuringARefreshEndsItAfterTheRefreshReturns)
{
    form->stockRefresh().setPumpInterval(std::chrono::milliseconds(0));
    bool visibleAfterClose = false;
    bool tookClose = true;
    bool fired = false;
    // Fires inside the refresh's first event pump.
    QTimer::singleShot(0, form.get(), [&] {
        fired = true;
        tookClose = form->close();
        visibleAfterClose = form->isVisible();
    });
    form->Button1->click();
    ASSERT_TRUE(fired);
    EXPECT_FALSE(tookClose);
    EXPECT_TRUE(visibleAfterClose);
    // The refresh ran to its end, then the window closed.
    EXPECT_EQ(form->DataSource1->rowCount(), 4);
    EXPECT_EQ(form->Label4->text(), "3.712,98");
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WindowRefreshTest, UnreachableCentralShowsTheErrorAndTheWindowGoesOn)
{
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(form->DataSource1->rowCount(), 4);

    const std::string settings = testsupport::serversDir() + "/app-no-central.ini";
    testsupport::writeSettings(settings, "Port=1");
    auto broken = std::make_unique<app::TForm1>(settings);
    broken->show();
    apptest::BoxDriver boxes(QMessageBox::Ok);
    QTest::mouseClick(broken->Button1, Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.icon(), QMessageBox::Critical);
    EXPECT_NE(boxes.text().find("127.0.0.1"), std::string::npos) << boxes.text();
    EXPECT_TRUE(broken->isVisible());
    EXPECT_EQ(broken->DataSource1->rowCount(), 0);
    EXPECT_EQ(broken->Label3->text(), "0,00");
}

} // namespace
