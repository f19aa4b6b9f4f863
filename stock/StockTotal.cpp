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
    const long double rounded = std::nearbyint(sum);
    if (!(rounded < 9223372036854775808.0L))
        throw std::runtime_error("Total de estoque grande demais para ser somado");
    m_total = static_cast<std::int64_t>(rounded);
}

std::string StockTotal::text() const
{
    return formatMoney(static_cast<long double>(m_total) / 10000.0L);
}

} // namespace stock
