/*
 * Drives the main form through real refresh runs against the two test stores, both loaded from the
 * same fixture, and checks what the grid, totals, gauge, message boxes and branch marker show
 * afterwards. WindowRefreshTest gives each test a shown, active form over the shared settings, and
 * clickAtualizar clicks the button and then waits up to two minutes for refreshJob() to stop
 * running. SilentStoresTest adds a second form with a settings file of its own, fills it once, and
 * then points that file at two SilentListener objects and disconnects both stores, so the next run
 * reconnects and hangs. A QTimer::singleShot of 50 ms then fires inside clickAtualizar's wait,
 * where a test can cancel, close, resize or type into the window while the run is still going. A
 * BoxDriver made with a button is how each test meets and inspects the message boxes shown while
 * that driver lives.
 */
#include <app/AutoSizeLabel.h>
#include <app/Gauge.h>
#include <app/GridTools.h>
#include <app/StockGrid.h>
#include <app/StockTableModel.h>
#include <app/uEstoque.h>

#include "BoxDriver.h"

#include <tests/refresh/SilentListener.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <tests/support/TestServers.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using testsupport::Store;

class WindowRefreshTest : public ::testing::Test {
protected:
    // Both stores get the same fixture, so the central and branch quantities of each product
    // match. The ASSERT on the active window ends the test early, because the focus and click
    // checks later on rely on it.
    void SetUp() override
    {
        testsupport::loadFixture(Store::Central, "app.sql");
        testsupport::loadFixture(Store::Branch, "app.sql");
        form = std::make_unique<app::TForm1>(testsupport::settingsPath());
        // 782x503 is the design size, at which Label3's right edge is expected at x 334.
        form->resize(782, 503);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // A click on "Atualizar", then the wait for the run it started to be over.
    static void clickAtualizar(app::TForm1* window)
    {
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        // qWaitFor keeps processing events while it polls, so the run's signals still reach the
        // form. EXPECT rather than ASSERT lets the test report a timeout and then go on to its
        // other checks.
        EXPECT_TRUE(QTest::qWaitFor([window] { return !window->refreshJob().running(); }, 120000));
    }

    QString cell(int row, int column) const { return cell(form.get(), row, column); }
    static QString cell(app::TForm1* window, int row, int column)
    {
        // Reads the model's DisplayRole text, which is the formatted string the grid shows, not
        // the raw number.
        return window->DataSource1->index(row, column).data().toString();
    }

    std::unique_ptr<app::TForm1> form;
};

TEST_F(WindowRefreshTest, ClickOnAtualizarFillsGridLabelsAndGauge)
{
    // The driver answers any box with Ok, and seen() being false shows that a clean run raises no
    // box.
    apptest::BoxDriver boxes(QMessageBox::Ok);
    clickAtualizar(form.get());
    EXPECT_FALSE(boxes.seen());

    // Ordered by description; both stores hold the same quantities.
    ASSERT_EQ(form->DataSource1->rowCount(), 4);
    // Columns are code, description, unit, cost, price, qt, qt1, qt2, sale value and cost value.
    // For example, in row 0 qt 6 is qt1 3 plus qt2 3, 6 x 25,90 gives 155,40 and 6 x 12,35 gives
    // 74,10. Decimals use a comma and thousands use a dot.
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

    // Label3 is the sum of column 9 (74,10 + 504,00 + 0,00 + 1.600,00) and Label4 is the sum of
    // column 8 (155,40 + 957,60 + 0,00 + 2.599,98).
    EXPECT_EQ(form->Label3->text(), "2.178,10");
    EXPECT_EQ(form->Label4->text(), "3.712,98");
    EXPECT_EQ(form->Label3->geometry().right() + 1, 334);
    // The gauge's maximum follows the number of products (4 here), and a finished run leaves it
    // full.
    EXPECT_EQ(form->Gauge1->maxValue(), 4);
    EXPECT_EQ(form->Gauge1->progress(), 4);
    EXPECT_EQ(form->Gauge1->percentDone(), 100);
    EXPECT_EQ(form->DBGrid1->currentIndex().row(), 0);
    EXPECT_EQ(QApplication::focusWidget(), form->Button1);

    // A second click reads the stores again and shows each product once.
    testsupport::execSql(Store::Branch, "update cadprod set qtestoque = 0");
    clickAtualizar(form.get());
    ASSERT_EQ(form->DataSource1->rowCount(), 4);
    EXPECT_EQ(cell(1, 5), "12");
    EXPECT_EQ(form->Label3->text(), "1.089,05");
}

// A form of its own over a settings file the test may change: a first click fills it, then
// both stores go silent, so the next run hangs in its connects.
class SilentStoresTest : public WindowRefreshTest {
protected:
    void SetUp() override
    {
        // The base SetUp still loads both fixtures and shows the shared form, so this fixture's
        // form and that one exist side by side.
        WindowRefreshTest::SetUp();
        testsupport::writeSettings(m_settings);
        own = std::make_unique<app::TForm1>(m_settings);
        own->resize(782, 503);
        own->show();
        own->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(own.get()));
        // This first run leaves a known result in place, so the later checks can prove that a
        // cancelled or failed run keeps it.
        clickAtualizar(own.get());
        ASSERT_EQ(own->DataSource1->rowCount(), 4);
        ASSERT_EQ(own->Label3->text(), "2.178,10");
    }

    void silence(const std::string& central, const std::string& branch)
    {
        // An empty string keeps that store on the test servers, as the test where only the branch
        // goes silent relies on.
        testsupport::writeSettings(m_settings, central, branch);
        own->data().Central.disconnect(); // the next run connects, and so reads the settings
        own->data().Voradive.disconnect();
    }

    // Waits, with a generous deadline, until `condition` holds.
    static bool eventually(const std::function<bool()>& condition)
    {
        // One minute, half of clickAtualizar's deadline.
        return QTest::qWaitFor(condition, 60000);
    }

    const std::string m_settings = testsupport::serversDir() + "/app-silent.ini";
    // The listeners live as long as the fixture, so a run pointed at them stays hung until it is
    // cancelled or times out.
    SilentListener m_central;
    SilentListener m_branch;
    std::unique_ptr<app::TForm1> own;
};

TEST_F(SilentStoresTest, EscOrTheCancelButtonEndsARunWithNoBoxAndNothingChanged)
{
    silence(m_central.settingsLines(), m_branch.settingsLines());
    // Both ways run on the same form, one after the other, each as a new run over the result left
    // by SetUp.
    for (const bool byMouse : {false, true}) {
        SCOPED_TRACE(byMouse ? "mouse" : "Esc");
        apptest::BoxDriver boxes(QMessageBox::Ok);
        bool cancelShown = false;
        QTimer::singleShot(50, own.get(), [&] {
            // Read inside the timer, while the run hangs, to show the cancel control appears only
            // during a run.
            cancelShown = own->CancelButton->isVisible();
            if (byMouse)
                QTest::mouseClick(own->CancelButton, Qt::LeftButton);
            else
                QTest::keyClick(own->DBGrid1, Qt::Key_Escape); // where the focus usually is
        });
        clickAtualizar(own.get());
        EXPECT_TRUE(cancelShown);
        EXPECT_TRUE(own->lastRunCancelled());
        EXPECT_FALSE(own->CancelButton->isVisible());
        EXPECT_FALSE(boxes.seen());
        // The row count and both totals are still those of SetUp's run, so the cancelled run
        // replaced nothing.
        EXPECT_EQ(own->DataSource1->rowCount(), 4);
        EXPECT_EQ(own->Label3->text(), "2.178,10");
        EXPECT_EQ(own->Label4->text(), "3.712,98");
    }
}

// In the filter box, Esc first clears a filter; on an empty box it cancels the run.
TEST_F(SilentStoresTest, EscInTheFilterBoxClearsItThenCancelsTheRun)
{
    silence(m_central.settingsLines(), m_branch.settingsLines());
    QLineEdit* filter = own->gridTools()->filterBox();
    // With an empty box the first Esc must already cancel. With "batom" the first Esc only clears
    // the text, so a second Esc is sent to cancel.
    for (const QString& typed : {QString(), QStringLiteral("batom")}) {
        SCOPED_TRACE(typed.toStdString());
        apptest::BoxDriver boxes(QMessageBox::Ok);
        filter->setFocus();
        filter->setText(typed);
        // Esc clicks the cancel button, which shows it pressed until its click comes.
        const auto cancelling = [&] {
            return own->CancelButton->isDown() || own->lastRunCancelled();
        };
        bool cancelledByFirst = false;
        QTimer::singleShot(50, own.get(), [&] {
            QTest::keyClick(filter, Qt::Key_Escape);
            // Checked right after the first key, before the run can end, which is why the pressed
            // state also counts.
            cancelledByFirst = cancelling();
            if (!cancelledByFirst)
                QTest::keyClick(filter, Qt::Key_Escape);
        });
        clickAtualizar(own.get());
        EXPECT_EQ(cancelledByFirst, typed.isEmpty());
        EXPECT_EQ(filter->text(), "");
        EXPECT_TRUE(own->lastRunCancelled());
        EXPECT_FALSE(boxes.seen());
        EXPECT_EQ(own->DataSource1->rowCount(), 4);
    }
}

TEST_F(SilentStoresTest, WindowPaintsAndResizesWhileTheBranchHangsAndTheCentralArrives)
{
    // The central stays reachable and only the branch hangs, so the run ends by itself once the
    // branch connect times out.
    silence("", m_branch.settingsLines());
    apptest::BoxDriver boxes(QMessageBox::Ok);
    QRect gaugeDuringRun;
    bool painted = false;
    QTimer::singleShot(50, own.get(), [&] {
        own->resize(900, 600);
        QApplication::processEvents();
        gaugeDuringRun = own->Gauge1->geometry();
        painted = !own->grab().isNull();
    });
    clickAtualizar(own.get());
    // The resize took effect during the run: at 900x600 the 21-pixel gauge sits at y 600 - 21 =
    // 579 across the full width.
    EXPECT_EQ(gaugeDuringRun, QRect(0, 579, 900, 21));
    EXPECT_TRUE(painted);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.text(), "Não posso conectar em Voradive");
    EXPECT_EQ(boxes.caption(), "Atenção");
    EXPECT_EQ(boxes.icon(), QMessageBox::Warning);
    // The box's detail text must carry the timeout reason, and it is printed on failure.
    EXPECT_NE(boxes.detail().find("timed out"), std::string::npos) << boxes.detail();
    // The central's rows, without any branch quantity.
    ASSERT_EQ(own->DataSource1->rowCount(), 4);
    // Column 7 is qt2, the branch quantity, so it is empty in every row when the branch did not
    // answer.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(cell(own.get(), row, 7), "") << row;
    EXPECT_EQ(own->Gauge1->percentDone(), 100);
}

TEST_F(SilentStoresTest, CloseDuringARunCancelsItAndTheWindowCloses)
{
    silence(m_central.settingsLines(), m_branch.settingsLines());
    apptest::BoxDriver boxes(QMessageBox::Ok);
    bool tookClose = true;
    // Called while the run hangs, close() refuses at first, and the window hides only once the
    // cancelled run has ended.
    QTimer::singleShot(50, own.get(), [&] { tookClose = own->close(); });
    clickAtualizar(own.get());
    EXPECT_FALSE(tookClose); // the run ended first
    // Uses eventually because the hide comes after clickAtualizar has already seen the run end.
    EXPECT_TRUE(eventually([&] { return !own->isVisible(); }));
    EXPECT_TRUE(own->lastRunCancelled());
    EXPECT_FALSE(boxes.seen());
}

// A result made without the branch says so over the grid until a refresh reads the branch
// again; a failed refresh in between leaves the result, and so the marker, as they were.
TEST_F(WindowRefreshTest, BranchMarkerFollowsTheResultShown)
{
    const std::string settings = testsupport::serversDir() + "/app-marker.ini";
    // A local window over its own settings file, apart from the fixture's form.
    app::TForm1 window(settings);
    window.resize(782, 503);
    window.show();
    const struct {
        const char* central;
        const char* branch;
        bool marked;
        const char* box; // the one box the click shows
    } steps[] = {
        {"", "Port=1", true, "Não posso conectar em Voradive"},
        {"Port=1", "", true, "127.0.0.1"},
        {"", "", false, nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.central << " / " << step.branch);
        testsupport::writeSettings(settings, step.central, step.branch);
        window.data().Central.disconnect(); // the next run connects with the new settings
        window.data().Voradive.disconnect();
        apptest::BoxDriver boxes(QMessageBox::Ok);
        clickAtualizar(&window);
        // Each step shows either exactly one box or none, as its box field says.
        ASSERT_EQ(boxes.boxes().size(), step.box ? 1u : 0u);
        if (step.box) {
            EXPECT_NE(boxes.text().find(step.box), std::string::npos) << boxes.text();
        }
        ASSERT_EQ(window.DataSource1->rowCount(), 4);
        EXPECT_EQ(window.branchMarker()->isVisible(), step.marked);
        EXPECT_EQ(window.branchMarker()->text().toStdString(),
                  "Filial indisponível: valores só da loja central");
        // Under the totals, over the grid.
        if (step.marked) {
            EXPECT_TRUE(window.Panel1->rect().contains(window.branchMarker()->geometry()));
            EXPECT_GT(window.branchMarker()->y(), window.Label4->geometry().bottom());
        }
        // The grid starts right under the panel whether or not the marker shows, so the marker
        // takes no room of its own.
        EXPECT_EQ(window.DBGrid1->y(), window.Panel1->geometry().bottom() + 1);
    }
}

TEST_F(WindowRefreshTest, UnreachableCentralShowsTheErrorAndTheWindowGoesOn)
{
    // The shared form runs once first, so that it can be compared with a form that never gets a
    // result.
    clickAtualizar(form.get());
    ASSERT_EQ(form->DataSource1->rowCount(), 4);

    const std::string settings = testsupport::serversDir() + "/app-no-central.ini";
    // Only the central gets Port=1, which is a port the test expects no store to answer on.
    testsupport::writeSettings(settings, "Port=1");
    auto broken = std::make_unique<app::TForm1>(settings);
    broken->show();
    apptest::BoxDriver boxes(QMessageBox::Ok);
    clickAtualizar(broken.get());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.icon(), QMessageBox::Critical);
    EXPECT_NE(boxes.text().find("127.0.0.1"), std::string::npos) << boxes.text();
    EXPECT_TRUE(broken->isVisible());
    // With no earlier result to keep, the failed run leaves an empty grid and zero totals, yet the
    // window stays open.
    EXPECT_EQ(broken->DataSource1->rowCount(), 0);
    EXPECT_EQ(broken->Label3->text(), "0,00");
}

} // namespace
