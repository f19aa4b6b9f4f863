#pragma once

#include <gtest/gtest.h>

namespace testsupport {

// A test about the Brazilian settings must not pass on the C library's quiet fallback to C:
// the locale has to be generated on this machine (scripts/setup.sh does it). On Windows,
// whether the system knows it.
::testing::AssertionResult localeInstalled(const char* name);

} // namespace testsupport
