#include "StockTotal.h"

#include "NumberFormat.h"

#include <cmath>
#include <stdexcept>

namespace stock {

void StockTotal::add(double value)
{
    if (!(value > 0))
        return;
    const long double sum =
        static_cast<long double>(m_total) + static_cast<long double>(value) * 10000.0L;
    // Rounded first (halves to even): a sum just under 2^63 may round up to it, which no
    // int64 holds.
    // Adding 2^63 leaves no fraction bits in the 64-bit significand, so the sum is rounded
    // to an integer by the addition itself, halves to even: the same as nearbyint, without
    // its saving and restoring of the floating-point environment on every row.
    const long double rounded = (sum + 0x1p63L) - 0x1p63L;
    if (!(rounded < 9223372036854775808.0L))
        throw std::runtime_error("Total de estoque grande demais para ser somado");
    m_total = static_cast<std::int64_t>(rounded);
}

std::string StockTotal::text() const
{
    return formatMoney(static_cast<long double>(m_total) / 10000.0L);
}

} // namespace stock
