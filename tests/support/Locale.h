#pragma once

#include <gtest/gtest.h>

#include <locale.h>

namespace testsupport {

// A test about the Brazilian settings must not pass on the C library's quiet fallback to C:
// the locale has to be generated on this machine (scripts/setup.sh does it).
inline ::testing::AssertionResult localeInstalled(const char* name)
{
    const locale_t locale = newlocale(LC_ALL_MASK, name, locale_t(0));
    if (!locale)
        return ::testing::AssertionFailure()
               << "locale " << name << " is not generated here: run scripts/setup.sh";
    freelocale(locale);
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
