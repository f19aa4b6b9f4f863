#include "Locale.h"

#include <windows.h>

#include <string>

namespace testsupport {

// "pt_BR.UTF-8" is the locale "pt-BR" to Windows (Wine gives a child the one its LANG names).
::testing::AssertionResult localeInstalled(const char* name)
{
    std::wstring windowsName;
    for (const char* c = name; *c && *c != '.'; ++c)
        windowsName += *c == '_' ? L'-' : wchar_t(*c);
    if (!IsValidLocaleName(windowsName.c_str()))
        return ::testing::AssertionFailure() << "locale " << name << " is not known here";
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
