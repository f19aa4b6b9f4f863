#pragma once

#include <stock/StockRow.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace app {

// The grid's columns over memEstoque, in display order; the report uses the same list.
struct GridColumn {
    stock::StockColumn column;
    std::string_view title;
    int width;                // pixels at 96 dpi; 0 = the default width for the field
    std::uint32_t background; // 0xRRGGBB; 0 = the grid's own colour
};

inline constexpr std::array<GridColumn, 10> kGridColumns{{
    {stock::StockColumn::codprod, "CÓDIGO", 0, 0},
    {stock::StockColumn::descricao, "DESCRIÇÃO", 259, 0},
    {stock::StockColumn::und, "UND", 0, 0},
    {stock::StockColumn::custo, "CUSTO", 0, 0},
    {stock::StockColumn::preco, "PREÇO", 0, 0},
    {stock::StockColumn::qt, "ESTOQUE", 0, 0xFFFF00}, // clYellow
    {stock::StockColumn::qt1, "CENTRAL", 0, 0},
    {stock::StockColumn::qt2, "FILIAL", 0, 0},
    {stock::StockColumn::vlEstPrecoVenda, "TOT.PREÇO VENDA", 0, 0xC0DCC0},  // clMoneyGreen
    {stock::StockColumn::vlEstPrecoCusuto, "TOT.PREÇO CUSTO", 0, 0xF0CAA6}, // colour 10930928
}};

} // namespace app
