/*
 * Tests the plain-struct stock row in three parts. firstCharacters cuts text to a column's size by
 * characters rather than bytes. memEstoqueCalcFields derives qt and the two stock values from qt1,
 * qt2, preco and custo. displayText and numberAt give each column's shown text or raw number under
 * the given or global separators. Each calculation case fills a fresh StockRow, runs
 * memEstoqueCalcFields once, then checks both the stored numbers and each column's text.
 */
#include "SeparatorsGuard.h"

#include <stock/StockRow.h>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace stock {
namespace {

// Bounds of the 32-bit qt; the "32-bit wrap" case expects kMax plus 1 to come out as kMin.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Builds test strings by concatenation; a times of zero or less gives an empty string.
std::string repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(StockRow, TextIsCutByCharactersNeverSplittingOne)
{
    struct Case {
        int size;
        std::string text;
        std::string expected;
    };
    // "ação" is 4 characters but 6 bytes in UTF-8, since ç and ã take two bytes each, so an
    // 80-character cut must keep exactly 20 whole copies, 120 bytes.
    const std::string accented = repeat("ação", 25); // 100 characters, 150 bytes
    // In the third case 79 x plus the two-byte é make 80 characters in 81 bytes: an 80-byte cut
    // would split é, while the character cut keeps it and drops only "!".
    const Case cases[] = {
        {kDescricaoSize, repeat("x", 100), repeat("x", 80)},
        {kDescricaoSize, accented, repeat("ação", 20)},
        {kDescricaoSize, repeat("x", 79) + "é!", repeat("x", 79) + "é"},
        {kDescricaoSize, repeat("x", 80), repeat("x", 80)},
        {kUndSize, "CAIXAS", "CAIXA"},
        {kUndSize, "ÇÃÕÉÍÚ", "ÇÃÕÉÍ"},
        {kUndSize, "PÇ\U0001F600XYZ", "PÇ\U0001F600XY"}, // 4-byte character
        {kUndSize, "UN", "UN"},
        {kUndSize, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstCharacters(c.text, c.size), c.expected) << c.text;
}

TEST(StockRow, CalculationRule)
{
    // Pins comma decimals and point grouping for the displayText calls below that take the global
    // settings, and restores the previous ones at scope end.
    test::SeparatorsGuard separators(",", ".");
    struct Case {
        const char* what;
        std::int32_t qt1;
        std::optional<std::int32_t> qt2;
        std::optional<double> preco, custo;
        std::int32_t qt;
        double venda, custoValue;
        // Display texts of qt1, qt2, qt, vlEstPrecoVenda, vlEstPrecoCusuto.
        const char* display[5];
    };
    // Worked example: qt 3 + 2 = 5, venda 5 × 10.5 = 52.5, custo 5 × 7.25 = 36.25. A null qt2
    // counts as 0 and null prices give 0. In the wrap case qt1 kMax + 1 becomes -2147483648, and
    // both values use that wrapped qt: × 2 = -4294967296, × 0.5 = -1073741824. qt shows unpadded,
    // qt1 and qt2 with at least two digits.
    const Case cases[] = {
        // qt1 3 under "00" shows as 03.
        {"example", 3, 2, 10.5, 7.25, 5, 52.5, 36.25, {"03", "02", "5", "52,50", "36,25"}},
        {"no branch quantity", 7, {}, 2, 1, 7, 14, 7, {"07", "", "7", "14,00", "7,00"}},
        {"no prices, negative quantity",
         -3,
         {},
         {},
         {},
         -3,
         0,
         0,
         {"-03", "", "-3", "0,00", "0,00"}},
        {"negative stock", -4, 1, 2, 0.5, -3, -6, -1.5, {"-04", "01", "-3", "-6,00", "-1,50"}},
        {"32-bit wrap",
         kMax,
         1,
         2,
         0.5,
         kMin,
         -4294967296.0,
         -1073741824.0,
         {"2147483647", "01", "-2147483648", "-4.294.967.296,00", "-1.073.741.824,00"}},
        // The product is formed in extended precision, then rounded: a plain double
        // multiplication would give 7885441178018853.
        {"extended product",
         1074706159,
         {},
         7337299.7,
         {},
         1074706159,
         7885441178018852.0,
         0,
         {"1074706159", "", "1074706159", "7.885.441.178.018.852,00", "0,00"}},
    };
    // Same order as each case's display array; index i pairs a column with its expected text.
    const StockColumn shown[] = {StockColumn::qt1, StockColumn::qt2, StockColumn::qt,
                                 StockColumn::vlEstPrecoVenda, StockColumn::vlEstPrecoCusuto};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh row per case, so no computed field from an earlier case carries over.
        StockRow row;
        row.codprod = 1;
        row.qt1 = c.qt1;
        row.qt2 = c.qt2;
        row.preco = c.preco;
        row.custo = c.custo;
        memEstoqueCalcFields(row);
        EXPECT_EQ(row.qt, c.qt);
        EXPECT_EQ(row.vlEstPrecoVenda, c.venda);
        EXPECT_EQ(row.vlEstPrecoCusuto, c.custoValue);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(displayText(row, shown[i]), c.display[i]) << i;
    }
}

TEST(StockRow, DisplayTextsFollowTheColumnsFormats)
{
    struct Case {
        StockColumn column;
        FormatSettings separators;
        const char* expected;
    };
    StockRow row;
    row.codprod = -45;
    row.descricao = "Água micelar";
    row.und = "FR";
    row.preco = 1234567.891;
    row.qt1 = 7;
    row.qt2 = -7;
    // qt1 7 + qt2 -7 gives qt 0, so vlEstPrecoVenda is 0 × preco and shows "0,00".
    memEstoqueCalcFields(row); // qt 0; custo stays null
    const Case cases[] = {
        {StockColumn::codprod, {",", "."}, "-45"},
        {StockColumn::descricao, {",", "."}, "Água micelar"},
        {StockColumn::und, {",", "."}, "FR"},
        {StockColumn::custo, {",", "."}, ""}, // null shows empty
        {StockColumn::preco, {",", "."}, "1.234.567,89"},
        {StockColumn::preco, {".", ","}, "1,234,567.89"},
        {StockColumn::qt, {",", "."}, "0"},
        {StockColumn::qt1, {",", "."}, "07"},
        {StockColumn::qt2, {",", "."}, "-07"},
        {StockColumn::vlEstPrecoVenda, {",", "."}, "0,00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayText(row, c.column, c.separators), c.expected) << int(c.column);
    // With codprod null its text is empty; numberAt gives nullopt for the null custo and the
    // unrounded preco, not the two-decimal display.
    row.codprod.reset();
    EXPECT_EQ(displayText(row, StockColumn::codprod), "");
    EXPECT_EQ(numberAt(row, StockColumn::custo), std::nullopt);
    EXPECT_EQ(numberAt(row, StockColumn::preco), 1234567.891);
}

} // namespace
} // namespace stock
