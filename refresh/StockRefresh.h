#pragma once

#include "StockWindow.h"

#include <stock/StockData.h>

namespace refresh {

// The "Atualizar" operation: reads both stores into the stock tables and shows the totals.
class StockRefresh {
public:
    StockRefresh(stock::StockData& data, StockWindow& window);

    // One run. Returns false, doing nothing, when called while a run is in progress (a
    // click dispatched by the run's own event pumping). Errors other than the branch's
    // leave as exceptions, with the grid's display resumed.
    bool Button1Click();
    bool running() const { return m_running; }

private:
    stock::StockData& m_data;
    StockWindow& m_window;
    bool m_running = false;
};

} // namespace refresh
