#pragma once

#include "FormatSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stock {

// "##,##0.00": grouped integer digits, exactly two decimals. The value is first brought to
// 18 significant digits, then to two decimals with halves away from zero; a result that
// comes to zero has no sign; |v| >= 1e18 falls back to exponent form (15 digits).
std::string formatMoney(long double value, const FormatSettings& fs = formatSettings());

// "00": at least two integer digits, no decimals, rounded the same way (5 -> "05", -5 -> "-05").
std::string formatTwoDigits(long double value, const FormatSettings& fs = formatSettings());

// The most places a text of formatMoney or formatTwoDigits takes with these separators.
std::size_t numberTextRoom(const FormatSettings& fs = formatSettings());

// formatMoney and formatTwoDigits of a double, written at `out` (numberTextRoom() places);
// they return the end of the text.
char* writeMoney(char* out, double value, const FormatSettings& fs = formatSettings());
char* writeTwoDigits(char* out, double value, const FormatSettings& fs = formatSettings());

// What `write(out)` writes (at most numberTextRoom(fs) places, returning the end), as a
// string; a short text never leaves the string's own buffer.
template <class Write> std::string writtenText(const FormatSettings& fs, Write write)
{
    const std::size_t room = numberTextRoom(fs);
    char local[128];
    if (room <= sizeof local)
        return std::string(local, write(local));
    std::string out(room, '\0');
    out.resize(static_cast<std::size_t>(write(out.data()) - out.data()));
    return out;
}

// General form with at most 15 significant digits and the regional decimal separator: the
// text a double column gives as a string (12.5 -> "12,5", 3 -> "3").
std::string formatGeneral(double value, const FormatSettings& fs = formatSettings());

// Leading spaces, optional sign, decimal digits to the end, within the 32-bit range.
std::optional<std::int32_t> parseInteger(std::string_view text);

// Optional spaces, sign, digits with at most one decimal point, optional exponent, optional
// trailing spaces: the server's form, never the regional one. Read in extended precision,
// rounded to double.
std::optional<double> parseFloat(std::string_view text);

} // namespace stock
