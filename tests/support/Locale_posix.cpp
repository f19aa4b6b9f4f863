/*
 * A locale counts as installed when newlocale builds it for every category; the handle is freed at
 * once, only success matters.
 */
#include "Locale.h"

#include <locale.h>

namespace testsupport {

::testing::AssertionResult localeInstalled(const char* name)
{
    const locale_t locale = newlocale(LC_ALL_MASK, name, locale_t(0));
    if (!locale)
        return ::testing::AssertionFailure()
               << "locale " << name << " is not generated here: run scripts/setup.sh";
    freelocale(locale);
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
