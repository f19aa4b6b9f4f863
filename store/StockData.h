#pragma once

#include "Connection.h"
#include "Query.h"

#include <string>

namespace store {

// The two stores: their connections and queries. Nothing connects when it is made.
class StockData {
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
