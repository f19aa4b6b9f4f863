/*
 * Tests turn a server's text cell, tagged with a ValueKind, into the number or code a field takes,
 * through fieldNumber, fieldInteger and quantity. Each case builds a ServerValue with cell and
 * checks either the result or the exact ValueError message. The number test runs every case under
 * two opposite regional separator settings and expects the same result, so the server's text is
 * read in its own form. The tests assign the process-wide formatSettings() and never restore it.
 */
#include <stock/FormatSettings.h>
#include <store/ServerValue.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace store {
namespace {

using stock::FormatSettings;
using stock::formatSettings;

ServerValue cell(const char* text, ValueKind kind)
{
    // A null text gets length 0 instead of going to strlen, which the nullptr cases rely on.
    return {text, text ? std::strlen(text) : 0, kind};
}

// A server's text into the field it fills: the server's own form, whatever the regional one.
TEST(ServerValue, TextIntoNumbers)
{
    struct Case {
        const char* text;
        ValueKind kind;
        std::optional<double> number; // as custo or preco takes it
    };
    const Case cases[] = {
        {"12.50", ValueKind::Decimal, 12.5},
        {"-0.001", ValueKind::Decimal, -0.001},
        {"-0.00", ValueKind::Decimal, 0.0},
        {"1234567.891", ValueKind::Decimal, 1234567.891},
        {"12", ValueKind::Integer, 12},
        {"12.5", ValueKind::Text, 12.5},
        {"", ValueKind::Text, std::nullopt},
        {nullptr, ValueKind::Decimal, std::nullopt},
        // A DOUBLE is taken at 15 significant digits, as its general form reads back.
        {"0.30000000000000004", ValueKind::Float, 0.3},
        {"1e18", ValueKind::Float, 1e18},
    };
    // Comma-decimal first, then dot-decimal; the expected numbers are the same under both, so any
    // result that followed the regional separator would fail one of the two passes.
    for (const FormatSettings& regional : {FormatSettings{",", "."}, FormatSettings{".", ","}}) {
        formatSettings() = regional;
        for (const auto& c : cases) {
            const std::optional<double> got = fieldNumber(cell(c.text, c.kind), "preco");
            EXPECT_EQ(got, c.number) << (c.text ? c.text : "null");
            // EXPECT_EQ counts -0.0 equal to 0.0, so this separate check makes "-0.00" come back
            // as a positive zero.
            if (got && *got == 0) {
                EXPECT_FALSE(std::signbit(*got)) << c.text;
            }
        }
    }
}

TEST(ServerValue, TextIntoCodes)
{
    struct Case {
        const char* text;
        ValueKind kind;
        std::optional<std::int32_t> code;
    };
    const Case cases[] = {
        {"123", ValueKind::Integer, 123},
        {"  -45", ValueKind::Text, -45},
        {"-2147483648", ValueKind::Integer, -2147483648},
        {"12", ValueKind::Decimal, 12},
        {"", ValueKind::Text, std::nullopt},
        {nullptr, ValueKind::Integer, std::nullopt},
    };
    // No regional loop here; leading spaces are accepted ("  -45" gives -45) and -2147483648, the
    // int32 minimum, still fits.
    for (const auto& c : cases)
        EXPECT_EQ(fieldInteger(cell(c.text, c.kind), "codprod"), c.code)
            << (c.text ? c.text : "null");
}

TEST(ServerValue, RefusedTextNamesTheField)
{
    // This comma-decimal setting is what makes the Decimal case below name "12.5" as "12,5" in its
    // message.
    formatSettings() = {",", "."};
    struct Case {
        const char* text;
        ValueKind kind;
        bool integer; // codprod, else custo
        const char* message;
    };
    const Case cases[] = {
        {"12a", ValueKind::Text, true, "'12a' is not a valid integer value for field 'codprod'"},
        {"12 ", ValueKind::Text, true, "'12 ' is not a valid integer value for field 'codprod'"},
        {"1,5", ValueKind::Text, true, "'1,5' is not a valid integer value for field 'codprod'"},
        {"2147483648", ValueKind::Integer, true,
         "'2147483648' is not a valid integer value for field 'codprod'"},
        // A number column's value is named in its general form, regional separator and all.
        {"12.5", ValueKind::Decimal, true,
         "'12,5' is not a valid integer value for field 'codprod'"},
        {"abc", ValueKind::Text, false,
         "'abc' is not a valid floating point value for field 'custo'"},
        {"1.234,50", ValueKind::Text, false,
         "'1.234,50' is not a valid floating point value for field 'custo'"},
        {"1e999", ValueKind::Text, false,
         "'1e999' is not a valid floating point value for field 'custo'"},
    };
    for (const auto& c : cases) {
        try {
            if (c.integer)
                fieldInteger(cell(c.text, c.kind), "codprod");
            else
                fieldNumber(cell(c.text, c.kind), "custo");
            // Reached only when no ValueError was thrown, so a bad text that is accepted fails the
            // test instead of passing silently.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // quantity rejects bad text like the field readers, but a null reads as 0 rather than no
    // value, and a negative passes through unchanged.
    EXPECT_THROW(quantity(cell("x", ValueKind::Text)), ValueError);
    EXPECT_EQ(quantity(cell(nullptr, ValueKind::Decimal)), 0);
    EXPECT_EQ(quantity(cell("-2.5", ValueKind::Decimal)), -2.5);
}

} // namespace
} // namespace store
