#include "SeparatorsGuard.h"

#include <stock/FormatSettings.h>
#include <stock/NumberFormat.h>

#include <tests/support/Locale.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace stock {
namespace {

// Qt reads the system locale from the environment once, with its own locale data, so this
// runs in its own process (its own test executable).
TEST(FormatSettings, SeparatorsComeFromTheSystemLocale)
{
    setenv("LC_ALL", "pt_BR.UTF-8", 1);
    test::SeparatorsGuard restore(".", ",");
    loadFormatSettingsFromSystem();
    EXPECT_EQ(formatSettings().decimalSeparator, ",");
    EXPECT_EQ(formatSettings().thousandSeparator, ".");
}

// A window program runs under the user's C locale (Qt sets it), whose decimal point may be a
// comma: the formats and conversions must not depend on it.
TEST(FormatSettings, CLocaleOfTheProcessDoesNotMatter)
{
    ASSERT_TRUE(testsupport::localeInstalled("pt_BR.UTF-8"));
    ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr);
    const FormatSettings us{".", ","};
    EXPECT_EQ(formatMoney(1234.125L, us), "1,234.13");
    EXPECT_EQ(formatGeneral(0.1 + 0.2, us), "0.3");
    EXPECT_EQ(formatGeneral(1.5e-7, us), "1.5E-7");
    EXPECT_EQ(parseFloat("12.5"), 12.5);
    EXPECT_EQ(parseFloat("12,5"), std::nullopt);
    std::setlocale(LC_ALL, "C");
}

} // namespace
} // namespace stock
