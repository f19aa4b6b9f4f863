#pragma once

#include "MemTable.h"

namespace stock {

// The stock table memEstoque and the branch stock table memVoradive with their field
// objects, and the calculation rule of a stock row.
class StockTables {
public:
    StockTables();
    StockTables(const StockTables&) = delete;
    StockTables& operator=(const StockTables&) = delete;

    MemTable memEstoque{"memEstoque"};
    IntegerField& memEstoquecodprod;
    StringField& memEstoquedescricao;
    StringField& memEstoqueund;
    FloatField& memEstoquecusto;
    FloatField& memEstoquepreco;
    FloatField& memEstoqueqt1;
    FloatField& memEstoqueqt2;
    FloatField& memEstoqueqt3;
    IntegerField& memEstoqueqt4;
    IntegerField& memEstoqueqt;
    FloatField& memEstoquevlEstPrecoVenda;
    FloatField& memEstoquevlEstPrecoCusuto;

    MemTable memVoradive{"memVoradive"};
    IntegerField& memVoradivecodprod;
    IntegerField& memVoradiveestoque;

    // Combined quantity (32-bit wrap) and its values at sale price and at cost.
    void memEstoqueCalcFields(MemTable& dataSet);
};

} // namespace stock
