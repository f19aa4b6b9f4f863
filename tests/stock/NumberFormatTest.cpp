#include "SeparatorsGuard.h"

#include <stock/NumberFormat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace stock {
namespace {

using test::brazilian;
using test::us;

struct FormatCase {
    long double value;
    const char* expected;
};

TEST(NumberFormat, MoneyUnderBrazilianSeparators)
{
    const FormatCase cases[] = {
        {0, "0,00"},
        {-0.0L, "0,00"},
        {0.125, "0,13"}, // exact half: away from zero
        {-0.125, "-0,13"},
        {2.675, "2,67"},  // the double lies below 2.675
        {1.005, "1,00"},  // likewise
        {0.005, "0,01"},  // the double lies just above
        {-0.004, "0,00"}, // comes to zero: no sign
        {-0.005, "-0,01"},
        {52.5, "52,50"},
        {36.25, "36,25"},
        {-6, "-6,00"},
        {999.995, "1.000,00"}, // carry into a new group
        {1234.5, "1.234,50"},
        {1234567.8912, "1.234.567,89"},
        {-1234567.8912, "-1.234.567,89"},
        {100000, "100.000,00"},
        {999999.999, "1.000.000,00"},
        {1e17, "100.000.000.000.000.000,00"},
        {123456789012345678.0, "123.456.789.012.345.680,00"},
        {1e18, "1E18"}, // from 10^18 on: exponent form, 15 digits
        {-1e18, "-1E18"},
        {1.5e20, "1,5E20"},
        {1234567890123456789012.0L, "1,23456789012346E21"},
        // Below 10^18 the format holds, even where the 18 digits come to 10^18.
        {999999999999999999.5L, "1.000.000.000.000.000.000,00"},
        {-999999999999999999.5L, "-1.000.000.000.000.000.000,00"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatMoney(c.value, brazilian()), c.expected) << static_cast<double>(c.value);
}

TEST(NumberFormat, MoneyUnderOtherSeparators)
{
    EXPECT_EQ(formatMoney(1234567.8912L, us()), "1,234,567.89");
    EXPECT_EQ(formatMoney(0.125L, us()), "0.13");
    EXPECT_EQ(formatMoney(-0.001L, us()), "0.00");
    // Multi-byte separators, as some locales group with a narrow no-break space.
    EXPECT_EQ(formatMoney(1234567.5L, {",", "\u202F"}), "1\u202F234\u202F567,50");
    EXPECT_EQ(formatMoney(1234.5L, {",", ""}), "1234,50");
    // Separators too long for the usual room still fit the text made.
    const std::string mark(20, '~');
    EXPECT_EQ(formatMoney(-123456789012345.5L, {"<>", mark}),
              "-123" + mark + "456" + mark + "789" + mark + "012" + mark + "345<>50");

    // The global settings are the default.
    test::SeparatorsGuard guard(".", ",");
    EXPECT_EQ(formatMoney(1234.5L), "1,234.50");
}

TEST(NumberFormat, TwoDigits)
{
    const FormatCase cases[] = {
        {5, "05"},
        {-5, "-05"},
        {123, "123"},
        {0, "00"},
        {-0.4, "00"},
        {0.5, "01"},
        {2.5, "03"},
        {-2.5, "-03"},
        {99.5, "100"},
        {1234567, "1234567"},
        {1e18, "1E18"},
        // below 10^18: its 18 digits, then the format
        {999999999999999999.5L, "1000000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTwoDigits(c.value, brazilian()), c.expected)
            << static_cast<double>(c.value);
}

TEST(NumberFormat, General)
{
    struct Case {
        double value;
        const char* brazilian;
        const char* us;
    };
    const Case cases[] = {
        {12.5, "12,5", "12.5"},
        {3, "3", "3"},
        {0.1 + 0.2, "0,3", "0.3"},
        {-2.5, "-2,5", "-2.5"},
        {0, "0", "0"},
        {-0.0, "0", "0"},
        {1234567.25, "1234567,25", "1234567.25"}, // never grouped
        {1.0 / 3, "0,333333333333333", "0.333333333333333"},
        {123456789012345.0, "123456789012345", "123456789012345"},
        {1e15, "1E15", "1E15"},
        {1.5e300, "1,5E300", "1.5E300"},
        {0.0001, "0,0001", "0.0001"},
        {0.00001, "1E-5", "1E-5"},
        {-1.5e-7, "-1,5E-7", "-1.5E-7"},
        {2147483647.0, "2147483647", "2147483647"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatGeneral(c.value, brazilian()), c.brazilian) << c.value;
        EXPECT_EQ(formatGeneral(c.value, us()), c.us) << c.value;
    }
}

TEST(NumberFormat, GeneralTextReadsBackAsTheSameDouble)
{
    for (const double v : {12.5, 0.1 + 0.2, 1e15, 1.5e-7, -123.456, 7.25, 10.5}) {
        const auto back = parseFloat(formatGeneral(v, us()));
        ASSERT_TRUE(back) << v;
        // 15 digits: equal to the value's 15-digit rounding.
        EXPECT_EQ(formatGeneral(*back, brazilian()), formatGeneral(v, brazilian()));
    }
}

TEST(NumberFormat, ParseInteger)
{
    struct Case {
        const char* text;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        {"12", 12},
        {"  -7", -7},
        {"+3", 3},
        {"0000000000000000012", 12},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"12a", std::nullopt},
        {"12 ", std::nullopt},
        {"1,5", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseInteger(c.text), c.expected) << '"' << c.text << '"';
}

// The server's form only: a point, never the regional separators.
TEST(NumberFormat, ParseFloat)
{
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"12.50", 12.5},
        {"12,50", std::nullopt},
        {"1,234.5", std::nullopt}, // no thousands separator
        {"  -3.5e2  ", -350},
        {"+7", 7},
        {"1E3", 1000},
        {"1e-2", 0.01},
        {".5", 0.5},
        {"5.", 5},
        {"0.1", 0.1},
        {"-0", -0.0},
        {"1.5\u00A0", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"- 5", std::nullopt},
        {"1 000", std::nullopt},
        {"1e400", std::nullopt}, // beyond a double
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x1p3", std::nullopt},
        // 1 + 2^-53 + 2^-70: read as extended it becomes the tie 1 + 2^-53, which then
        // rounds to even (1); read straight into a double it would be 1 + 2^-52.
        {"1.00000000000000011102314949546290834270223513158271089196205", 1.0},
    };
    for (const auto& c : cases) {
        const auto got = parseFloat(c.text);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.text << '"';
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected) << '"' << c.text << '"';
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected)) << '"' << c.text << '"';
        }
    }
}

// The short way (at most 19 digits, 10^-27 to 10^27) and the long way meet at these edges;
// both must give what reading the text in extended precision and rounding to double gives.
TEST(NumberFormat, ParseFloatAtTheEdgesOfTheShortWay)
{
    const std::pair<const char*, long double> cases[] = {
        {"1234567890123456789", 1234567890123456789.0L},
        {"12345678901234567891", 12345678901234567891.0L},
        {"0.0000000000000000001234567890123456789", 0.0000000000000000001234567890123456789L},
        {"9999999999999999999e8", 9999999999999999999e8L},
        {"1e27", 1e27L},
        {"1e28", 1e28L},
        {"1e-27", 1e-27L},
        {"1e-28", 1e-28L},
        {"123.456e-25", 123.456e-25L},
        {"0000000000000000000000012.5", 12.5L},
        {"-0.0e30", -0.0L},
    };
    for (const auto& [text, extended] : cases) {
        const auto got = parseFloat(text);
        ASSERT_TRUE(got) << text;
        const auto expected = static_cast<double>(extended);
        EXPECT_EQ(*got, expected) << text;
        EXPECT_EQ(std::signbit(*got), std::signbit(expected)) << text;
    }
}

// Whole numbers take their own digits, others 18 significant digits first: the same text
// on both sides of the edge.
TEST(NumberFormat, WholeNumbersAtTheEdgeOfTheirShortWay)
{
    const FormatCase cases[] = {
        {999999999999999.0L, "999.999.999.999.999,00"},
        {1e15, "1.000.000.000.000.000,00"},
        {-999999999999999.0L, "-999.999.999.999.999,00"},
        {999999999999999.5L, "999.999.999.999.999,50"},
        {-3, "-3,00"},
        {2147483647, "2.147.483.647,00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatMoney(c.value, brazilian()), c.expected) << static_cast<double>(c.value);
    EXPECT_EQ(formatTwoDigits(-0.0L, brazilian()), "00");
    EXPECT_EQ(formatTwoDigits(-7, brazilian()), "-07");
    EXPECT_EQ(formatTwoDigits(1e15, brazilian()), "1000000000000000");
}

} // namespace
} // namespace stock
