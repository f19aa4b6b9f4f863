/*
 * Tests the dataset-style tables: memEstoque holds twelve fields in a fixed order, the last three
 * calculated, and memVoradive holds two. Each test opens memEstoque, appends a row and writes data
 * fields through setAsFloat, setAsInteger or setAsString. It then checks that qt, vlEstPrecoVenda
 * and vlEstPrecoCusuto follow while appending, after post and after moving with first and next.
 * displayTextAt reads a stored row by index without moving the current row or disturbing a pending
 * append. In the cases shown, null inputs count as zero in sums and products, and null fields
 * display empty.
 */
#include "SeparatorsGuard.h"

#include <stock/StockTables.h>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace stock {
namespace {

using Opt = std::optional<double>;
// Bounds of the 32-bit qt; kMax plus qt2 1 is expected to wrap to kMin.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(StockTables, FieldsInTheirOrder)
{
    StockTables t;
    const char* names[] = {
        "codprod", "descricao", "und", "custo", "preco",           "qt1",
        "qt2",     "qt3",       "qt4", "qt",    "vlEstPrecoVenda", "vlEstPrecoCusuto"};
    // Each field's index must equal its position, and it is Calculated exactly from position 9,
    // qt, onward.
    const auto& fields = t.memEstoque.fields();
    ASSERT_EQ(fields.size(), std::size(names));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i]->fieldName(), names[i]);
        EXPECT_EQ(fields[i]->index(), static_cast<int>(i));
        EXPECT_EQ(fields[i]->kind() == FieldKind::Calculated, i >= 9) << names[i];
    }
    // The named member and the list entry are the same object, so a write through either is seen
    // by the other.
    EXPECT_EQ(&t.memEstoquevlEstPrecoCusuto, fields[11].get());
    EXPECT_EQ(t.memEstoquedescricao.size(), 80);
    EXPECT_EQ(t.memEstoqueund.size(), 5);
    ASSERT_EQ(t.memVoradive.fields().size(), 2u);
    EXPECT_EQ(t.memVoradive.findField("estoque"), &t.memVoradiveestoque);
}

// Quantities are optional doubles so that fractional and oversized inputs can be written and an
// empty one leaves the field null; qt4 is written as an integer.
struct CalcCase {
    const char* what;
    Opt qt1, qt2, qt3;
    std::optional<std::int32_t> qt4;
    Opt preco, custo;
    // qt is 32-bit: 4294967301 is 2^32 + 5, so only 5 remains, while qt1 still shows its full
    // value.
    std::int32_t qt;
    double venda, custoValue;
    // Display texts of qt1, qt2, qt3, qt4, qt, vlEstPrecoVenda, vlEstPrecoCusuto.
    const char* display[7];
};

// An empty value calls no setter, so the field stays null.
void write(FloatField& field, Opt value)
{
    if (value)
        field.setAsFloat(*value);
}

TEST(StockTables, CalculationRule)
{
    // Pins comma decimals and point grouping for the displayText calls, restoring the previous
    // settings at scope end.
    test::SeparatorsGuard separators(",", ".");
    // "halves to even": added into the integer qt, 2.5 becomes 2 and 3.5 becomes 4, giving 6,
    // while the "00" display rounds them away from zero to 03 and 04. "all four quantities": 1 + 2
    // + 3.2 (as 3) + 4 = 10, and custo null gives a cost value of 0.
    const CalcCase cases[] = {
        // qt1 3 under "00" shows as 03.
        {"example",
         3,
         2,
         {},
         {},
         10.5,
         7.25,
         5,
         52.5,
         36.25,
         {"03", "02", "", "", "5", "52,50", "36,25"}},
        {"no branch quantity",
         7,
         {},
         {},
         {},
         2,
         1,
         7,
         14,
         7,
         {"07", "", "", "", "7", "14,00", "7,00"}},
        {"no prices, negative quantity",
         -3,
         {},
         {},
         {},
         {},
         {},
         -3,
         0,
         0,
         {"-03", "", "", "", "-3", "0,00", "0,00"}},
        {"negative stock",
         -4,
         1,
         {},
         {},
         2,
         0.5,
         -3,
         -6,
         -1.5,
         {"-04", "01", "", "", "-3", "-6,00", "-1,50"}},
        {"32-bit wrap",
         kMax,
         1,
         {},
         {},
         2,
         0.5,
         kMin,
         -4294967296.0,
         -1073741824.0,
         {"2147483647", "01", "", "", "-2147483648", "-4.294.967.296,00", "-1.073.741.824,00"}},
        {"halves to even",
         2.5,
         3.5,
         {},
         {},
         1,
         1,
         6,
         6,
         6,
         {"03", "04", "", "", "6", "6,00", "6,00"}},
        {"all four quantities",
         1,
         2,
         3.2,
         4,
         1,
         {},
         10,
         10,
         0,
         {"01", "02", "03", "04", "10", "10,00", "0,00"}},
        {"low 32 bits of a huge quantity",
         4294967301.0,
         {},
         {},
         {},
         1,
         1,
         5,
         5,
         5,
         {"4294967301", "", "", "", "5", "5,00", "5,00"}},
        // The product is formed in extended precision, then rounded: a plain double
        // multiplication would give 7885441178018853.
        {"extended product",
         1074706159,
         {},
         {},
         {},
         7337299.7,
         {},
         1074706159,
         7885441178018852.0,
         0,
         {"1074706159", "", "", "", "1074706159", "7.885.441.178.018.852,00", "0,00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StockTables t;
        // The table is opened and a row appended before any field is written.
        t.memEstoque.open();
        t.memEstoque.append();
        // This first data write already runs the calculation, so qt and the values stop being null
        // even in cases with no quantities.
        t.memEstoquecodprod.setAsInteger(1);
        write(t.memEstoqueqt1, c.qt1);
        write(t.memEstoqueqt2, c.qt2);
        write(t.memEstoqueqt3, c.qt3);
        if (c.qt4)
            t.memEstoqueqt4.setAsInteger(*c.qt4);
        write(t.memEstoquepreco, c.preco);
        write(t.memEstoquecusto, c.custo);

        // Same order as each case's display array.
        const Field* shown[] = {&t.memEstoqueqt1,
                                &t.memEstoqueqt2,
                                &t.memEstoqueqt3,
                                &t.memEstoqueqt4,
                                &t.memEstoqueqt,
                                &t.memEstoquevlEstPrecoVenda,
                                &t.memEstoquevlEstPrecoCusuto};
        // Run at three points to show the calculated values hold for the pending row, for the
        // stored row after post, and after re-reading it with first.
        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(t.memEstoqueqt.asInteger(), c.qt);
            EXPECT_EQ(t.memEstoquevlEstPrecoVenda.asFloat(), c.venda);
            EXPECT_EQ(t.memEstoquevlEstPrecoCusuto.asFloat(), c.custoValue);
            for (int i = 0; i < 7; ++i)
                EXPECT_EQ(shown[i]->displayText(), c.display[i]) << shown[i]->fieldName();
        };
        check("while appending");
        t.memEstoque.post();
        check("after post");
        t.memEstoque.first();
        check("after first");
        // Text read from stored row 0 by index must equal the text of the current field.
        EXPECT_EQ(t.memEstoque.displayTextAt(0, t.memEstoquevlEstPrecoVenda), c.display[5]);
    }
}

TEST(StockTables, CalculatedFieldsFollowEveryWriteOfAnAppend)
{
    test::SeparatorsGuard separators(",", ".");
    StockTables t;
    t.memEstoque.open();
    t.memEstoque.append();
    // Before the first write the calculated fields are null.
    EXPECT_TRUE(t.memEstoqueqt.isNull());
    EXPECT_TRUE(t.memEstoquevlEstPrecoVenda.isNull());
    EXPECT_EQ(t.memEstoqueqt.displayText(), "");

    // Writing any data field, even codprod as text, runs the calculation: qt becomes 0 from null
    // quantities instead of staying null.
    t.memEstoquecodprod.setAsString("10");
    EXPECT_EQ(t.memEstoqueqt.asInteger(), 0);
    EXPECT_FALSE(t.memEstoqueqt.isNull());
    t.memEstoqueqt1.setAsInteger(4);
    EXPECT_EQ(t.memEstoqueqt.asInteger(), 4);
    // 4 × 2.5 = 10.
    t.memEstoquepreco.setAsFloat(2.5);
    EXPECT_EQ(t.memEstoquevlEstPrecoVenda.asFloat(), 10.0);
    // qt 4 + 3 = 7 and venda 7 × 2.5 = 17.5; clearing qt2 makes it null again, so qt goes back to
    // 4.
    t.memEstoqueqt2.setAsString("3");
    EXPECT_EQ(t.memEstoqueqt.asInteger(), 7);
    EXPECT_EQ(t.memEstoquevlEstPrecoVenda.asFloat(), 17.5);
    t.memEstoqueqt2.clear();
    EXPECT_EQ(t.memEstoqueqt.asInteger(), 4);

    // A write to a calculated field starts no run; the next data write recomputes it.
    t.memEstoqueqt.setAsInteger(100);
    // The manual 100 stays and venda keeps its earlier 10 until the custo write recomputes qt as
    // 4.
    EXPECT_EQ(t.memEstoqueqt.asInteger(), 100);
    EXPECT_EQ(t.memEstoquevlEstPrecoVenda.asFloat(), 10.0);
    t.memEstoquecusto.setAsFloat(1);
    EXPECT_EQ(t.memEstoqueqt.asInteger(), 4);
    t.memEstoque.post();

    // Each row's values are its own, whichever row is read.
    t.memEstoque.append();
    // Second row: venda is -1 × 3 = -3.
    t.memEstoqueqt1.setAsInteger(-1);
    t.memEstoquepreco.setAsFloat(3);
    // The grid may read a stored row meanwhile; the pending row is left as it was.
    EXPECT_EQ(t.memEstoque.displayTextAt(0, t.memEstoquevlEstPrecoVenda), "10,00");
    EXPECT_EQ(t.memEstoquevlEstPrecoVenda.asFloat(), -3.0);
    EXPECT_TRUE(t.memEstoque.isAppending());
    t.memEstoque.post();
    t.memEstoque.first();
    // After first the fields show row 0; displayTextAt reads row 1 without moving off row 0.
    EXPECT_EQ(t.memEstoquevlEstPrecoVenda.asFloat(), 10.0);
    EXPECT_EQ(t.memEstoque.displayTextAt(1, t.memEstoqueqt), "-1");
    EXPECT_EQ(t.memEstoque.displayTextAt(1, t.memEstoquevlEstPrecoVenda), "-3,00");
    EXPECT_EQ(t.memEstoque.currentRow(), 0);
    EXPECT_EQ(t.memEstoqueqt.asInteger(), 4);
    t.memEstoque.next();
    EXPECT_EQ(t.memEstoquevlEstPrecoVenda.asFloat(), -3.0);
    // Moving past the last row reaches eof, and the field still reads the last row's -3.
    t.memEstoque.next();
    EXPECT_TRUE(t.memEstoque.eof());
    EXPECT_EQ(t.memEstoquevlEstPrecoVenda.asFloat(), -3.0);
}

TEST(StockTables, PartlyWrittenRowIsStoredWithTheRestNull)
{
    StockTables t;
    t.memEstoque.open();
    t.memEstoque.append();
    t.memEstoquecodprod.setAsString("8");
    t.memEstoquedescricao.setAsString("SABONETE");
    t.memEstoque.post();
    t.memEstoque.first();
    EXPECT_EQ(t.memEstoquecodprod.asInteger(), 8);
    EXPECT_EQ(t.memEstoquedescricao.asString(), "SABONETE");
    // Every data field left unwritten stays null after post and shows empty text.
    const Field* nulls[] = {&t.memEstoqueund, &t.memEstoquecusto, &t.memEstoquepreco,
                            &t.memEstoqueqt1, &t.memEstoqueqt2,   &t.memEstoqueqt3,
                            &t.memEstoqueqt4};
    for (const Field* f : nulls) {
        EXPECT_TRUE(f->isNull()) << f->fieldName();
        EXPECT_EQ(f->displayText(), "") << f->fieldName();
    }
    // qt is 0, not null, because the codprod write ran the calculation with the null quantities
    // counted as zero.
    EXPECT_EQ(t.memEstoqueqt.asInteger(), 0);
}

} // namespace
} // namespace stock
