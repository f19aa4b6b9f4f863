#pragma once

#include <optional>
#include <string>

namespace stock {

// `plain` ("-123.45e6", nothing else around it) read as a long double, in its full 64-bit
// precision: none when it is not one whole number or lies beyond the range. libstdc++'s
// from_chars does it on Linux; MinGW's reads a double and widens it, so on Windows the C
// runtime's strtold does it (the process's C locale stays "C" there).
std::optional<long double> readExtended(const std::string& plain);

} // namespace stock
