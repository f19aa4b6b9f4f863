#include "uEstoque.h"

#include "AppTexts.h"
#include "AutoSizeLabel.h"
#include "ColumnFill.h"
#include "ErrorBox.h"
#include "Gauge.h"
#include "GridColumns.h"
#include "GridTools.h"
#include "MessageBox.h"
#include "ReleaseMemory.h"
#include "StockGrid.h"
#include "StockTableModel.h"
#include "WindowFont.h"
#include "WindowState.h"

#include <QApplication>
#include <QCloseEvent>
#include <store/DatabaseError.h>

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace app {

namespace {

// Sizes at 96 dpi; Qt's device-independent pixels scale them to the screen.
constexpr int kClientWidth = 782;
constexpr int kClientHeight = 503;
constexpr int kPanelHeight = 41;
constexpr int kGaugeHeight = 21;
constexpr int kValueRightEdge = 334;
constexpr int kCancelWidth = 75;
const QColor kNavy(0, 0, 128);
// The grid's tools go to the right of the totals or, when they do not fit there, on a row
// of their own under them (placed as in the first row, 4 pixels higher); the branch's
// marker takes a row under those.
constexpr int kMargin = 8;
constexpr int kToolsLeft = kValueRightEdge + 16;
constexpr int kToolsRowTop = kPanelHeight - 4;
constexpr int kToolsRowHeight = 33;
constexpr int kMarkerHeight = 18;
constexpr int kMarkerRowHeight = kMarkerHeight + 4;
// At its smallest the window still holds the tools' row (the filter, "3.001 de 3.001
// produtos", both buttons), the totals, the marker, the grid's titles over three rows and
// the gauge.
constexpr int kMinimumWidth = 420;
constexpr int kMinimumHeight = 200;

} // namespace

TForm1::TForm1(const std::string& settingsPath, QWidget* parent)
    : QWidget(parent), m_job(settingsPath)
{
    m_job.setMakeGridKeys(true);
    setWindowTitle(QString::fromUtf8(texts::kWindowTitle));
    setFont(windowFont());

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);

    Button1 = new QPushButton(QString::fromUtf8(texts::kRefreshButton), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 8, 75, 25);
    Button1->setAutoDefault(true); // Enter clicks it while it has the focus, as Space does

    QFont bold = font();
    bold.setBold(true);
    Label1 = new QLabel(QString::fromUtf8(texts::kTotalCostCaption), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(bold);
    Label1->move(96, 7);
    Label1->adjustSize();
    Label2 = new QLabel(QString::fromUtf8(texts::kTotalSaleCaption), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(bold);
    Label2->move(97, 22);
    Label2->adjustSize();

    // The value labels come after the captions so that a long value is drawn over them.
    const auto valueLabel = [this](const char* name, int top) {
        auto* label = new AutoSizeLabel(QString(), Qt::AlignRight, Panel1);
        label->setObjectName(QString::fromLatin1(name));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, kNavy);
        label->setPalette(palette);
        label->setGeometry(kValueRightEdge, top, 0, 13);
        label->setCaption(QString::fromUtf8(texts::kNoTotal));
        return label;
    };
    Label3 = valueLabel("Label3", 7);
    Label4 = valueLabel("Label4", 22);

    DBGrid1 = new StockGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    m_memEstoque = std::make_unique<StockTableModel>();
    m_memEstoque->setObjectName(QStringLiteral("memEstoque"));
    DataSource1 = m_memEstoque.get();
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DBGrid1->setDataSource(DataSource1);

    Gauge1 = new Gauge(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setForeColor(kNavy);
    Gauge1->setBackColor(Qt::white);

    // Over the gauge's right end, so the window's layout stays as it is; no focus of its own,
    // so a run's end never moves the focus.
    CancelButton = new QPushButton(QString::fromUtf8(texts::kCancelButton), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setToolTip(QString::fromUtf8(texts::kCancelHint));
    CancelButton->setFocusPolicy(Qt::NoFocus);
    CancelButton->setShortcut(Qt::Key_Escape); // heard only while it shows
    CancelButton->hide();
    connect(CancelButton, &QPushButton::clicked, this, [this] { m_job.cancel(); });

    m_tools = new GridTools(*this, *Panel1, *DBGrid1, *Label3, *Label4);
    connect(m_tools, &GridTools::rowWidthChanged, this, &TForm1::alignControls);
    const auto description =
        std::ranges::find(kGridColumns, stock::StockColumn::descricao, &GridColumn::column);
    m_descriptionFill =
        new ColumnFill(*DBGrid1, static_cast<int>(description - kGridColumns.begin()));

    m_branchMarker = new QLabel(QString::fromUtf8(texts::kBranchMissingNote), Panel1);
    m_branchMarker->setObjectName(QStringLiteral("branchMarker"));
    m_branchMarker->setToolTip(QString::fromUtf8(texts::kBranchMissingHint));
    m_branchMarker->setFont(bold);
    m_branchMarker->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_branchMarker->setIndent(4);
    m_branchMarker->setAutoFillBackground(true);
    QPalette warning = m_branchMarker->palette();
    warning.setColor(QPalette::Window, QColor(255, 255, 192));
    warning.setColor(QPalette::WindowText, QColor(128, 0, 0));
    m_branchMarker->setPalette(warning);
    m_branchMarker->hide();

    setTabOrder(DBGrid1, Button1);
    setTabOrder(Button1, m_tools->filterBox());
    setTabOrder(m_tools->filterBox(), m_tools->exportButton());
    setTabOrder(m_tools->exportButton(), m_tools->printButton());
    DBGrid1->setFocus(); // the first control in tab order takes the focus at the start

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    // Only the run last started is heard.
    connect(&m_job, &refresh::RefreshJob::progress, this,
            [this](quint64 token, int done, int total) {
                if (token != m_token)
                    return;
                Gauge1->setMaxValue(total);
                Gauge1->setProgress(done);
            });
    connect(&m_job, &refresh::RefreshJob::branchMissing, this,
            [this](quint64 token, const QString& reason) {
                if (token == m_token)
                    showWarning(this, texts::kBranchWarning, texts::kBranchWarningCaption,
                                reason.toStdString());
            });
    connect(&m_job, &refresh::RefreshJob::finished, this,
            [this](quint64 token, std::shared_ptr<const refresh::StockResult> result) {
                if (token != m_token)
                    return;
                showResult(std::move(result));
                runEnded();
            });
    connect(&m_job, &refresh::RefreshJob::failed, this, &TForm1::runFailed);

    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kClientWidth, kClientHeight);
    alignControls();
}

TForm1::~TForm1()
{
    // The grid goes first, while the model it shows still exists.
    delete DBGrid1;
    DBGrid1 = nullptr;
}

void TForm1::Button1Click()
{
    // A click while a refresh runs: that refresh goes on, alone.
    if (m_job.running())
        return;
    try {
        m_token = m_job.start();
    } catch (...) {
        showErrorBox(this, std::current_exception());
        return;
    }
    m_lastRunCancelled = false;
    Gauge1->setVisible(true);
    // Nothing of this run has come yet: the last run's full bar would claim it had.
    Gauge1->setProgress(0);
    CancelButton->show();
    CancelButton->raise();
}

void TForm1::showResult(std::shared_ptr<const refresh::StockResult> result)
{
    Label3->setCaption(QString::fromStdString(result->totalCusto.text()));
    Label4->setCaption(QString::fromStdString(result->totalVenda.text()));
    // The time of the result shown.
    m_tools->setRefreshedAt(result->refreshedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    setBranchMissing(!result->branchRead); // also places the counter's room under the totals
    m_memEstoque->setResult(std::move(result));
    // The old result is let go by now: its memory goes back to the system.
    releaseFreeMemory();
}

void TForm1::runFailed(quint64 token, std::exception_ptr error)
{
    if (token != m_token)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const store::Cancelled&) {
        m_lastRunCancelled = true;
        error = nullptr; // a cancelled refresh shows no message
    } catch (...) {
    }
    // A run that fails or is cancelled shows nothing it read, so the gauge claims nothing
    // either: it ends empty, not where the run stopped.
    Gauge1->setProgress(0);
    if (!runEnded() && error)
        showErrorBox(this, error);
}

bool TForm1::runEnded()
{
    // A failed or cancelled run leaves the previous result shown, and so its marker.
    CancelButton->hide();
    // A close asked for during the refresh cancelled it; it takes effect now that it is over.
    if (!m_closePending)
        return false;
    m_closePending = false;
    close();
    return true;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_job.running()) {
        // The refresh ends first; the window closes when it has.
        m_closePending = true;
        m_job.cancel();
        event->ignore();
        return;
    }
    if (!m_stateFile.isEmpty()) {
        // The description's own width is remembered, not what a wide window gave it.
        m_descriptionFill->release();
        saveWindowState(m_stateFile, *this, *DBGrid1);
        m_descriptionFill->fill();
    }
    QWidget::closeEvent(event);
}

bool TForm1::useStateFile(const QString& path)
{
    m_stateFile = path;
    const bool restored = restoreWindowState(path, *this, *DBGrid1);
    m_descriptionFill->adoptWidth();
    return restored;
}

void TForm1::setBranchMissing(bool missing)
{
    m_branchMissing = missing;
    m_branchMarker->setVisible(missing);
    m_tools->setBranchMissing(missing);
    alignControls();
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    alignControls();
}

void TForm1::alignControls()
{
    // Panel1 on top, Gauge1 at the bottom, at fixed heights; DBGrid1 takes what is left
    // between them. The panel's first row keeps its controls where they always were.
    const int w = width();
    const int h = height();
    int panelHeight = kPanelHeight;
    if (m_tools) {
        if (kToolsLeft + m_tools->rowWidth() + kMargin <= w) {
            m_tools->align(kToolsLeft, w - kMargin, 0);
        } else {
            m_tools->align(kMargin, w - kMargin, kToolsRowTop);
            panelHeight += kToolsRowHeight;
        }
    }
    if (m_branchMissing) {
        m_branchMarker->setGeometry(kMargin, panelHeight, w - 2 * kMargin, kMarkerHeight);
        panelHeight += kMarkerRowHeight;
    }
    Panel1->setGeometry(0, 0, w, panelHeight);
    Gauge1->setGeometry(0, h - kGaugeHeight, w, kGaugeHeight);
    CancelButton->setGeometry(std::max(0, w - kCancelWidth), h - kGaugeHeight, kCancelWidth,
                              kGaugeHeight);
    DBGrid1->setGeometry(0, panelHeight, w, std::max(0, h - panelHeight - kGaugeHeight));
}

} // namespace app
