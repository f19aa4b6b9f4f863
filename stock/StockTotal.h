#pragma once

#include <cstdint>
#include <string>

namespace stock {

// A stock total as the refresh counts it: positive row values only, summed in
// ten-thousandths with the sum rounded to the nearest integer (halves to even), shown
// as "##,##0.00". The filtered totals of the window use it too, so both agree.
class StockTotal {
public:
    // Throws std::runtime_error when the sum no longer fits.
    void add(double value);
    std::int64_t tenThousandths() const { return m_total; }
    std::string text() const;

private:
    std::int64_t m_total = 0;
};

} // namespace stock
