/*
 * Reads the whole of `plain` into a long double with from_chars, refusing text with anything left
 * over or a value out of range.
 */
#include "ExtendedNumber.h"

#include <charconv>

namespace stock {

std::optional<long double> readExtended(const std::string& plain)
{
    long double extended = 0;
    const char* end = plain.data() + plain.size();
    const auto [ptr, ec] = std::from_chars(plain.data(), end, extended);
    if (ec != std::errc{} || ptr != end)
        return std::nullopt;
    return extended;
}

} // namespace stock
