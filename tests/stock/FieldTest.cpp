/*
 * Tests how StockTables' fields read and write text and numbers on a pending row of memEstoque:
 * text is cut by characters, numbers are parsed and shown with the separators in force, and
 * refused text leaves the field and the append as they were. The fixture opens memEstoque and
 * appends one row before each test, because writes outside an append are refused. The guard sets a
 * comma for decimals and a dot for thousands, as the cases expect.
 */
#include "SeparatorsGuard.h"

#include <stock/StockTables.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace stock {
namespace {

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.memEstoque.open();
        t.memEstoque.append();
    }

    // Members are built in declaration order and destroyed in reverse, so these separators hold
    // for the whole life of t.
    test::SeparatorsGuard separators{",", "."};
    StockTables t;
};

std::string repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST_F(FieldTest, TextIsCutByCharactersNeverSplittingOne)
{
    struct Case {
        StringField* field;
        std::string text;
        std::string expected;
    };
    // ç and ã take two bytes each, so "ação" is 4 characters and 6 bytes. Cutting descricao at 80
    // characters keeps 20 copies, which is 120 bytes.
    const std::string accented = repeat("ação", 25); // 100 characters, 150 bytes
    // descricao keeps 80 characters and und keeps 5. Seventy-nine x's plus "é!" is 81 characters,
    // so the cut drops "!" and keeps é whole. The emoji counts as one character, so "PÇ😀XY" is
    // exactly 5.
    const Case cases[] = {
        {&t.memEstoquedescricao, repeat("x", 100), repeat("x", 80)},
        {&t.memEstoquedescricao, accented, repeat("ação", 20)},
        {&t.memEstoquedescricao, repeat("x", 79) + "é!", repeat("x", 79) + "é"},
        {&t.memEstoquedescricao, repeat("x", 80), repeat("x", 80)},
        {&t.memEstoqueund, "CAIXAS", "CAIXA"},
        {&t.memEstoqueund, "ÇÃÕÉÍÚ", "ÇÃÕÉÍ"},
        {&t.memEstoqueund, "PÇ\U0001F600XYZ", "PÇ\U0001F600XY"}, // 4-byte character
        {&t.memEstoqueund, "UN", "UN"},
    };
    for (const auto& c : cases) {
        c.field->setAsString(c.text);
        EXPECT_EQ(c.field->asString(), c.expected) << c.text;
        EXPECT_EQ(c.field->displayText(), c.expected) << c.text;
    }
}

// Empty text is a value in a text field, but it makes a number field null. A null number still
// reads as 0, or as an empty string.
TEST_F(FieldTest, EmptyTextIsStoredInATextFieldButNullsANumber)
{
    EXPECT_TRUE(t.memEstoquedescricao.isNull());
    t.memEstoquedescricao.setAsString("");
    EXPECT_FALSE(t.memEstoquedescricao.isNull());
    EXPECT_EQ(t.memEstoquedescricao.asString(), "");

    t.memEstoquecodprod.setAsString("12");
    t.memEstoquecodprod.setAsString("");
    EXPECT_TRUE(t.memEstoquecodprod.isNull());
    EXPECT_EQ(t.memEstoquecodprod.asInteger(), 0);
    EXPECT_EQ(t.memEstoquecodprod.asString(), "");

    t.memEstoquepreco.setAsString("3,5");
    t.memEstoquepreco.setAsString("");
    EXPECT_TRUE(t.memEstoquepreco.isNull());
    EXPECT_EQ(t.memEstoquepreco.asFloat(), 0.0);
    EXPECT_EQ(t.memEstoquepreco.displayText(), "");
}

TEST_F(FieldTest, TextIntoNumbers)
{
    struct Case {
        Field* field;
        const char* text;
        const char* asString; // read back
        const char* display;
    };
    // Leading spaces are accepted. asString gives the shortest form ("12,5"), while displayText
    // shows two decimals with grouping. So -0,001 shows as "0,00", and 1E18 keeps its exponent.
    // qt2 and qt4 show at least two digits, keeping the sign: 7 becomes "07" and -7 becomes "-07".
    const Case cases[] = {
        {&t.memEstoquecodprod, "123", "123", "123"},
        {&t.memEstoquecodprod, "  -45", "-45", "-45"},
        {&t.memEstoquecodprod, "-2147483648", "-2147483648", "-2147483648"},
        {&t.memEstoquepreco, "12,50", "12,5", "12,50"},
        {&t.memEstoquepreco, "1234567,891", "1234567,891", "1.234.567,89"},
        {&t.memEstoquepreco, "-0,001", "-0,001", "0,00"},
        {&t.memEstoquepreco, "1E18", "1E18", "1E18"},
        {&t.memEstoqueqt2, "7", "7", "07"},
        {&t.memEstoqueqt2, "-7", "-7", "-07"},
        {&t.memEstoqueqt4, "3", "3", "03"},
    };
    for (const auto& c : cases) {
        c.field->setAsString(c.text);
        EXPECT_EQ(c.field->asString(), c.asString) << c.field->fieldName() << " " << c.text;
        EXPECT_EQ(c.field->displayText(), c.display) << c.field->fieldName() << " " << c.text;
    }
}

TEST_F(FieldTest, RefusedTextKeepsTheFieldAndTheRow)
{
    struct Case {
        Field* field;
        const char* before; // nullptr: the field is null
        const char* text;
        const char* message;
    };
    // Refused inputs include a trailing space, a decimal comma in an integer, and 2147483648, one
    // above the int32 maximum. Grouped text like "1.234,50" is refused even though displayText
    // writes it that way. "1e999" overflows a double.
    const Case cases[] = {
        {&t.memEstoquecodprod, nullptr, "12a",
         "'12a' is not a valid integer value for field 'codprod'"},
        {&t.memEstoquecodprod, "5", "12 ",
         "'12 ' is not a valid integer value for field 'codprod'"},
        {&t.memEstoquecodprod, "5", "1,5",
         "'1,5' is not a valid integer value for field 'codprod'"},
        {&t.memEstoquecodprod, "5", "2147483648",
         "'2147483648' is not a valid integer value for field 'codprod'"},
        {&t.memEstoqueqt4, nullptr, "x", "'x' is not a valid integer value for field 'qt4'"},
        {&t.memEstoquepreco, nullptr, "12.50",
         "'12.50' is not a valid floating point value for field 'preco'"},
        {&t.memEstoquepreco, "3,25", "1.234,50",
         "'1.234,50' is not a valid floating point value for field 'preco'"},
        {&t.memEstoquecusto, "1", "abc",
         "'abc' is not a valid floating point value for field 'custo'"},
        {&t.memEstoqueqt2, "2", "1e999",
         "'1e999' is not a valid floating point value for field 'qt2'"},
    };
    for (const auto& c : cases) {
        // Each case starts from a known state: the given value, or null through clear().
        if (c.before)
            c.field->setAsString(c.before);
        else
            c.field->clear();
        try {
            c.field->setAsString(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const FieldError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A refused write leaves a null field null and keeps an earlier value exactly. The pending
        // append is still open after it.
        EXPECT_EQ(c.field->isNull(), c.before == nullptr) << c.text;
        if (c.before) {
            EXPECT_EQ(c.field->asString(), std::string(c.before)) << c.text;
        }
        EXPECT_TRUE(t.memEstoque.isAppending());
    }
}

TEST_F(FieldTest, USSeparatorsApplyToFieldText)
{
    // The inner guard sets US separators for this test only. Under them a comma is a thousands
    // separator, so "1234,5" is refused.
    test::SeparatorsGuard usSeparators(".", ",");
    t.memEstoquepreco.setAsString("1234.5");
    EXPECT_EQ(t.memEstoquepreco.asFloat(), 1234.5);
    EXPECT_EQ(t.memEstoquepreco.asString(), "1234.5");
    EXPECT_EQ(t.memEstoquepreco.displayText(), "1,234.50");
    EXPECT_THROW(t.memEstoquepreco.setAsString("1234,5"), FieldError);
}

TEST_F(FieldTest, FloatAsIntegerHalvesToEven)
{
    // Ties round to the even integer: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. 4294967297.0 is
    // 2^32 + 1 and reads back as 1.
    const std::pair<double, std::int32_t> cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.6, 3}, {4294967297.0, 1}};
    for (const auto& [value, expected] : cases) {
        t.memEstoqueqt1.setAsFloat(value);
        EXPECT_EQ(t.memEstoqueqt1.asInteger(), expected) << value;
    }
    t.memEstoqueqt1.setAsInteger(-9);
    EXPECT_EQ(t.memEstoqueqt1.asFloat(), -9.0);
}

TEST_F(FieldTest, WritingOutsideAnAppendIsRefused)
{
    // post() ends the fixture's append. After that, writes to codprod and to qt both throw
    // std::logic_error and leave the stored 1 as it was.
    t.memEstoquecodprod.setAsInteger(1);
    t.memEstoque.post();
    EXPECT_THROW(t.memEstoquecodprod.setAsInteger(2), std::logic_error);
    EXPECT_THROW(t.memEstoqueqt.setAsInteger(2), std::logic_error);
    EXPECT_EQ(t.memEstoquecodprod.asInteger(), 1);
}

} // namespace
} // namespace stock
