#pragma once

#include "Connection.h"
#include "Query.h"
#include <stock/StockTables.h>

#include <string>

namespace store {

// Every non-visual component the window owns: the two store connections, their queries
// and the stock tables. Nothing connects or opens when it is made.
class StockData : public stock::StockTables {
public:
    // `settingsPath` is the settings file; each connection reads its section when it
    // first connects.
    explicit StockData(std::string settingsPath);

    const std::string& settingsPath() const { return m_settingsPath; }

    Connection Central{"Central"};
    Connection Voradive{"Voradive"};
    Query qryProdutos;
    Query qryVoradive;

private:
    std::string m_settingsPath;
};

} // namespace store
