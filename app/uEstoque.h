#pragma once

#include <QWidget>

#include <refresh/RefreshJob.h>

#include <memory>
#include <string>

class QFrame;
class QLabel;
class QPushButton;

namespace app {

class AutoSizeLabel;
class ColumnFill;
class Gauge;
class GridTools;
class StockGrid;
class StockTableModel;

// Form1, the program's one window: the "Atualizar" button with the two totals above the
// grid of memEstoque and the gauge. It owns every component, the refresh job with its store
// connections included, and follows the job's signals.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const std::string& settingsPath, QWidget* parent = nullptr);
    ~TForm1() override;

    store::StockData& data() { return m_job.stores(); }
    refresh::RefreshJob& refreshJob() { return m_job; }
    // memEstoque: the rows of the result shown.
    StockTableModel& memEstoque() { return *m_memEstoque; }
    // Whether the last refresh that ended was cancelled.
    bool lastRunCancelled() const { return m_lastRunCancelled; }

    // The components, under the names the window's description gives them.
    QFrame* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    AutoSizeLabel* Label3 = nullptr;
    AutoSizeLabel* Label4 = nullptr;
    StockGrid* DBGrid1 = nullptr;
    Gauge* Gauge1 = nullptr;
    StockTableModel* DataSource1 = nullptr;

    // Shown over the right end of the gauge while a refresh runs; it and Esc cancel it.
    QPushButton* CancelButton = nullptr;

    // The filter, counter, export and print controls of the panel.
    GridTools* gridTools() const { return m_tools; }
    // Shown under the totals while the result shown was made without the branch.
    QLabel* branchMarker() const { return m_branchMarker; }
    void setBranchMissing(bool missing);
    // Remembers the layout in this state file: restored now, saved when the window closes.
    // True when the window's size and state came from it.
    bool useStateFile(const QString& path);

    // Button1's click: starts a refresh and returns; the gauge follows it, its result
    // replaces the one shown, its error goes to the default error box. A click while one
    // runs starts nothing.
    void Button1Click();
    // A new result, shown whole: the grid and both totals.
    void showResult(std::shared_ptr<const refresh::StockResult> result);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void alignControls();
    bool runEnded(); // true when it closed the window
    void runFailed(quint64 token, std::exception_ptr error);

    refresh::RefreshJob m_job;
    quint64 m_token = 0; // the run whose signals count
    std::unique_ptr<StockTableModel> m_memEstoque;
    bool m_closePending = false;
    bool m_lastRunCancelled = false;
    bool m_branchMissing = false; // the result shown lacks the branch
    GridTools* m_tools = nullptr;
    ColumnFill* m_descriptionFill = nullptr;
    QLabel* m_branchMarker = nullptr;
    QString m_stateFile;
};

} // namespace app
