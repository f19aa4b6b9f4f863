#pragma once

#include <QWidget>

#include <refresh/StockRefresh.h>
#include <refresh/StockWindow.h>
#include <store/StockData.h>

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
// grid of memEstoque and the gauge. It owns every component, the store connections
// included, and is the window the refresh talks to.
class TForm1 : public QWidget, public refresh::StockWindow {
    Q_OBJECT
public:
    explicit TForm1(const std::string& settingsPath, QWidget* parent = nullptr);
    ~TForm1() override;

    store::StockData& data() { return m_data; }
    refresh::StockRefresh& stockRefresh() { return m_refresh; }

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

    // Button1's click: one refresh; an error leaving it goes to the default error box.
    void Button1Click();

    // StockWindow
    void setGaugeVisible(bool visible) override;
    void setGaugeMaxValue(std::int32_t maxValue) override;
    void setGaugeProgress(std::int32_t progress) override;
    void setLabel3Caption(const std::string& text) override;
    void setLabel4Caption(const std::string& text) override;
    void showWarning(const std::string& text, const std::string& caption,
                     const std::string& detail) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void alignControls();

    store::StockData m_data;
    refresh::StockRefresh m_refresh{m_data, *this};
    std::unique_ptr<StockTableModel> m_dataSource; // listens to m_data: goes before it
    bool m_closePending = false;
    bool m_branchWarned = false;  // during a run: the branch could not be read
    bool m_branchMissing = false; // the result shown lacks the branch
    GridTools* m_tools = nullptr;
    ColumnFill* m_descriptionFill = nullptr;
    QLabel* m_branchMarker = nullptr;
    QString m_stateFile;
};

} // namespace app
