#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace app {

// The grid's columns over memEstoque, in display order; the report uses the same list.
struct GridColumn {
    std::string_view fieldName;
    std::string_view title;
    int width;              // pixels at 96 dpi; 0 = the default width for the field
    std::uint32_t background; // 0xRRGGBB; 0 = the grid's own colour
};

inline constexpr std::array<GridColumn, 10> kGridColumns{{
    {"codprod", "CÓDIGO", 0, 0},
    {"descricao", "DESCRIÇÃO", 259, 0},
    {"und", "UND", 0, 0},
    {"custo", "CUSTO", 0, 0},
    {"preco", "PREÇO", 0, 0},
    {"qt", "ESTOQUE", 0, 0xFFFF00},               // clYellow
    {"qt1", "CENTRAL", 0, 0},
    {"qt2", "FILIAL", 0, 0},
    {"vlEstPrecoVenda", "TOT.PREÇO VENDA", 0, 0xC0DCC0},  // clMoneyGreen
    {"vlEstPrecoCusuto", "TOT.PREÇO CUSTO", 0, 0xF0CAA6}, // colour 10930928
}};

} // namespace app
