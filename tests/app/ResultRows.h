#pragma once

#include <refresh/StockResult.h>

#include <memory>
#include <vector>

namespace apptest {

// A refresh's result made by hand from these rows: calculated, summed, with the grid's keys.
inline std::shared_ptr<refresh::StockResult> stockResult(std::vector<stock::StockRow> rows)
{
    auto result = std::make_shared<refresh::StockResult>();
    for (stock::StockRow& row : rows) {
        stock::memEstoqueCalcFields(row);
        result->totalCusto.add(row.vlEstPrecoCusuto);
        result->totalVenda.add(row.vlEstPrecoVenda);
    }
    result->rows = std::move(rows);
    result->branchRead = true;
    result->gridKeys = refresh::makeGridKeys(result->rows);
    return result;
}

} // namespace apptest
