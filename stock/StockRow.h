#pragma once

#include "FormatSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stock {

// memEstoque's text sizes, in characters (UTF-8 code points).
inline constexpr int kDescricaoSize = 80;
inline constexpr int kUndSize = 5;

// One row of memEstoque: a central product, its branch quantity, and what the calculation
// rule makes of them.
struct StockRow {
    std::optional<std::int32_t> codprod;
    std::string descricao; // at most kDescricaoSize characters
    std::string und;       // at most kUndSize characters
    std::optional<double> custo;
    std::optional<double> preco;
    std::int32_t qt1 = 0;            // central stock
    std::optional<std::int32_t> qt2; // branch stock; none when the branch lacks the product
    // Calculated by memEstoqueCalcFields.
    std::int32_t qt = 0;
    double vlEstPrecoVenda = 0;
    double vlEstPrecoCusuto = 0;
};

// The calculation rule: combined quantity (32-bit wrap) and its values at sale price and
// at cost, a missing price or cost counting 0.
void memEstoqueCalcFields(StockRow& row);

// The first `count` characters of UTF-8 text; a cut never splits one.
std::string_view firstCharacters(std::string_view text, int count);

// memEstoque's columns, in the grid's order.
enum class StockColumn {
    codprod,
    descricao,
    und,
    custo,
    preco,
    qt,
    qt1,
    qt2,
    vlEstPrecoVenda,
    vlEstPrecoCusuto
};
inline constexpr std::array<StockColumn, 10> kStockColumns{StockColumn::codprod,
                                                           StockColumn::descricao,
                                                           StockColumn::und,
                                                           StockColumn::custo,
                                                           StockColumn::preco,
                                                           StockColumn::qt,
                                                           StockColumn::qt1,
                                                           StockColumn::qt2,
                                                           StockColumn::vlEstPrecoVenda,
                                                           StockColumn::vlEstPrecoCusuto};

enum class DisplayFormat { None, Money /* "##,##0.00" */, TwoDigits /* "00" */ };
DisplayFormat displayFormat(StockColumn column);
bool isText(StockColumn column);  // descricao, und; the others are numbers (right-aligned)
int textSize(StockColumn column); // a text column's size in characters

// A number column's value; none for a null (shown empty, counted 0).
std::optional<double> numberAt(const StockRow& row, StockColumn column);
// A text column's text.
const std::string& textAt(const StockRow& row, StockColumn column);

// The grid's text of a number column, written at `out` (numberTextRoom() places); a null
// writes nothing. Returns the end of the text.
char* writeDisplayText(char* out, const StockRow& row, StockColumn column,
                       const FormatSettings& fs = formatSettings());
// The grid's text of any column.
std::string displayText(const StockRow& row, StockColumn column,
                        const FormatSettings& fs = formatSettings());

} // namespace stock
