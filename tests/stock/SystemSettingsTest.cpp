#include "SeparatorsGuard.h"

#include <stock/FormatSettings.h>

#include <gtest/gtest.h>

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

} // namespace
} // namespace stock
