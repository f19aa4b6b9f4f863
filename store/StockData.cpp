/*
 * Builds both stores' queries and gives each connection a settings source that reads its own
 * section of the settings file only when called. The lambdas capture this, so the object must stay
 * in place while the connections use them.
 */
#include "StockData.h"

namespace store {

StockData::StockData(std::string settingsPath)
    : qryProdutos(Central, {"select codprod,descricao,und,punit,pcusto,qtestoque from cadprod",
                            "where excluido='N'", "", "order by descricao"}),
      qryVoradive(Voradive, {"select codprod,qtestoque from cadprod", "where excluido='N'"}),
      m_settingsPath(std::move(settingsPath))
{
    Central.setSettingsSource([this] { return loadConnectionSettings(m_settingsPath, "Central"); });
    Voradive.setSettingsSource(
        [this] { return loadConnectionSettings(m_settingsPath, "Voradive"); });
}

} // namespace store
