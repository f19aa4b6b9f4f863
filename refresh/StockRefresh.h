#pragma once

#include "StockWindow.h"

#include <store/StockData.h>

#include <chrono>

namespace refresh {

// The "Atualizar" operation: reads both stores into the stock tables and shows the totals.
class StockRefresh {
public:
    StockRefresh(store::StockData& data, StockWindow& window);

    // One run. Returns false, doing nothing, when called while a run is in progress (a
    // click dispatched by the run's own event pumping). Errors other than the branch's
    // leave as exceptions, with the grid's display resumed.
    bool Button1Click();
    bool running() const { return m_running; }

    // Events are pumped at most this often while rows are copied: pumping after every
    // row would cost more than the copy itself, and this still repaints 100 times a second.
    static constexpr std::chrono::milliseconds kPumpInterval{10};
    void setPumpInterval(std::chrono::milliseconds interval) { m_pumpInterval = interval; }

private:
    void readBranch();
    void copyBranchRows();
    void copyProductRows();
    void showTotals();
    void pumpEvents();

    store::StockData& m_data;
    StockWindow& m_window;
    bool m_running = false;
    std::chrono::milliseconds m_pumpInterval = kPumpInterval;
    std::chrono::steady_clock::time_point m_lastPump;
};

} // namespace refresh
