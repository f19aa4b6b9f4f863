/*
 * Reads `plain` with the C runtime's strtold, accepting it only when every byte is consumed.
 */
#include "ExtendedNumber.h"

#include <cerrno>
#include <cstdlib>

namespace stock {

std::optional<long double> readExtended(const std::string& plain)
{
    char* end = nullptr;
    // Cleared first, because strtold sets errno only when it fails.
    errno = 0;
    const long double extended = std::strtold(plain.c_str(), &end);
    if (end != plain.c_str() + plain.size() || errno == ERANGE)
        return std::nullopt;
    return extended;
}

} // namespace stock
