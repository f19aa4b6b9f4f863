#include "NumberFormat.h"

#include "ExtendedNumber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace stock {

namespace {

// A value as `digits` (significant digits, no leading zero unless the value is zero) times
// 10^(exponent - count + 1): digits "125", exponent -1 is 0.125.
struct DecimalDigits {
    bool negative = false;
    char digits[40];
    int count = 0;
    int exponent = 0;
};

// Correctly rounded (to nearest, ties to even) decimal form with `significant` digits.
// std::to_chars is exact for both double and long double, and for a double far cheaper
// than printf of a long double.
template <class T> DecimalDigits toDecimal(T value, int significant)
{
    char buf[64];
    const char* end =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, significant - 1)
            .ptr;
    DecimalDigits d;
    const char* p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            d.digits[d.count++] = *p;
    }
    ++p; // 'e'
    const bool negativeExponent = *p == '-';
    ++p; // its sign, always written
    int exponent = 0;
    for (; p < end; ++p)
        exponent = exponent * 10 + (*p - '0');
    d.exponent = negativeExponent ? -exponent : exponent;
    return d;
}

bool allZero(const char* digits, int count)
{
    for (int i = 0; i < count; ++i) {
        if (digits[i] != '0')
            return false;
    }
    return true;
}

// The digits of round(|value| * 10^decimals), halves away from zero, from its decimal form,
// into `out`; returns their count. The value's 18 digits are at most 10^18, so `out` needs
// 24 places.
int roundToDecimals(const DecimalDigits& d, int decimals, char* out)
{
    const int keep = d.exponent + 1 + decimals;
    if (keep <= 0) {
        out[0] = (keep == 0 && d.digits[0] >= '5') ? '1' : '0';
        return 1;
    }
    if (keep >= d.count) {
        std::memcpy(out, d.digits, static_cast<std::size_t>(d.count));
        std::memset(out + d.count, '0', static_cast<std::size_t>(keep - d.count));
        return keep;
    }
    // A spare place in front for a carry out of the first digit.
    out[0] = '0';
    std::memcpy(out + 1, d.digits, static_cast<std::size_t>(keep));
    if (d.digits[keep] >= '5') {
        int i = keep;
        for (; out[i] == '9'; --i)
            out[i] = '0';
        ++out[i];
    }
    if (out[0] == '0') {
        std::memmove(out, out + 1, static_cast<std::size_t>(keep));
        return keep;
    }
    return keep + 1;
}

std::string nonFinite(long double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// General form with at most 15 significant digits; exponent form ("1,5E-5", "1E15") when
// the decimal exponent is 15 or more or below -4.
template <class T> std::string general(T value, const FormatSettings& fs)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (value == 0)
        return "0";
    DecimalDigits d = toDecimal(value, 15);
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    const std::string_view digits(d.digits, static_cast<std::size_t>(d.count));
    std::string out = d.negative ? "-" : "";
    const int sig = d.count;
    if (d.exponent >= 15 || d.exponent < -4) {
        out += digits[0];
        if (sig > 1) {
            out += fs.decimalSeparator;
            out += digits.substr(1);
        }
        out += 'E';
        char exponent[8];
        out.append(exponent, std::to_chars(exponent, exponent + sizeof exponent, d.exponent).ptr);
    } else if (d.exponent >= 0) {
        const int intDigits = d.exponent + 1;
        if (sig <= intDigits) {
            out += digits;
            out.append(static_cast<std::size_t>(intDigits - sig), '0');
        } else {
            out += digits.substr(0, static_cast<std::size_t>(intDigits));
            out += fs.decimalSeparator;
            out += digits.substr(static_cast<std::size_t>(intDigits));
        }
    } else {
        out += '0';
        out += fs.decimalSeparator;
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out += digits;
    }
    return out;
}

// round(|value| * 10^decimals) when it can be had without the decimal digits: the scaled
// value y is computed with an error below y * 1.2e-16, and bringing the value to 18
// significant digits moves it by at most y * 0.5e-17; so when y lies further than y * 1e-15
// from a half, neither step can carry it across that half and both roundings agree. Values
// near a half (a true tie among them) and large ones take the exact way.
template <class T> std::optional<std::uint64_t> scaledNearest(T value, int decimals)
{
    if constexpr (std::is_same_v<T, double>) {
        const double magnitude = std::fabs(value);
        if (magnitude >= 1e13)
            return std::nullopt;
        const double y = decimals == 2 ? magnitude * 100 : magnitude;
        const double floor = std::floor(y);
        const double fraction = y - floor; // exact below 2^53
        if (std::fabs(fraction - 0.5) <= y * 1e-15)
            return std::nullopt;
        return static_cast<std::uint64_t>(floor) + (fraction > 0.5 ? 1 : 0);
    } else {
        (void)value;
        (void)decimals;
        return std::nullopt;
    }
}

// Copies a text made the slow way to `out`.
char* put(char* out, const std::string& text)
{
    return std::copy(text.begin(), text.end(), out);
}

// `scaled` / 10^decimals in a display format, its text sized first and written from the
// last digit back: the usual money and quantity values never reach the general digit code.
// It pays: through the digit code alone, --report over 100,000 rows took a third more CPU.
char* writeScaled(char* out, std::uint64_t scaled, bool negative, int decimals, int minIntDigits,
                  bool grouped, const FormatSettings& fs)
{
    static constexpr auto powers = [] {
        std::array<std::uint64_t, 20> p{};
        p[0] = 1;
        for (std::size_t k = 1; k < p.size(); ++k)
            p[k] = p[k - 1] * 10;
        return p;
    }();
    int digits = 1;
    while (digits < 20 && scaled >= powers[static_cast<std::size_t>(digits)])
        ++digits;
    const int intDigits = std::max(digits - decimals, minIntDigits);
    const std::string& group = fs.thousandSeparator;
    const std::string& point = fs.decimalSeparator;
    const std::size_t groups = grouped ? static_cast<std::size_t>((intDigits - 1) / 3) : 0;
    negative = negative && scaled != 0; // a value that comes to zero has no sign
    char* const end = out + static_cast<std::size_t>(negative) +
                      static_cast<std::size_t>(intDigits) + groups * group.size() +
                      (decimals > 0 ? point.size() + static_cast<std::size_t>(decimals) : 0);
    char* p = end;
    const auto putBack = [&p](const std::string& separator) {
        if (separator.size() == 1) { // the usual case, without a copy call
            *--p = separator[0];
            return;
        }
        p -= separator.size();
        std::memcpy(p, separator.data(), separator.size());
    };
    for (int i = 0; i < decimals; ++i) {
        *--p = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    }
    if (decimals > 0)
        putBack(point);
    for (int i = 0; i < intDigits; ++i) {
        if (grouped && i > 0 && i % 3 == 0)
            putBack(group);
        *--p = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    }
    if (negative)
        *--p = '-';
    return end;
}

// Both display formats: 18 significant digits first, then `decimals` places with halves
// away from zero; at least `minIntDigits` integer digits. Written at `out`, which has
// numberTextRoom() places; returns the end.
template <class T>
char* writeFixed(char* out, T value, int decimals, int minIntDigits, bool grouped,
                 const FormatSettings& fs)
{
    if (!std::isfinite(value))
        return put(out, nonFinite(value));
    if (value == std::trunc(value) && std::fabs(value) < T(1e15)) {
        // A whole number (every quantity) has its own digits: nothing to round.
        std::uint64_t scaled = static_cast<std::uint64_t>(std::fabs(value));
        for (int i = 0; i < decimals; ++i)
            scaled *= 10;
        return writeScaled(out, scaled, value < 0, decimals, minIntDigits, grouped, fs);
    }
    // The value itself decides, not its 18 digits: one just below 10^18 whose digits round
    // up to it still takes the format.
    if (std::fabs(value) >= T(1e18))
        return put(out, general(value, fs));
    if (const std::optional<std::uint64_t> scaled = scaledNearest(value, decimals))
        return writeScaled(out, *scaled, value < 0, decimals, minIntDigits, grouped, fs);
    // The rest (values near a half, large ones) from their exact decimal digits.
    const DecimalDigits d = toDecimal(value, 18);
    char kept[32];
    int count = roundToDecimals(d, decimals, kept + 8);
    bool negative = d.negative;
    const char* digits = kept + 8;
    if (count < decimals + minIntDigits) {
        const int pad = decimals + minIntDigits - count;
        digits -= pad;
        std::memset(kept + 8 - pad, '0', static_cast<std::size_t>(pad));
        count += pad;
    }
    const int intCount = count - decimals;
    negative = negative && !allZero(digits, count);
    const std::string& group = fs.thousandSeparator;
    const std::string& point = fs.decimalSeparator;
    char* o = out;
    if (negative)
        *o++ = '-';
    for (int i = 0; i < intCount; ++i) {
        if (grouped && i > 0 && (intCount - i) % 3 == 0)
            o = std::copy(group.begin(), group.end(), o);
        *o++ = digits[i];
    }
    if (decimals > 0) {
        o = std::copy(point.begin(), point.end(), o);
        for (int i = 0; i < decimals; ++i)
            *o++ = digits[intCount + i];
    }
    return o;
}

// A double held in a long double is formatted as the double it is: the same digits, at a
// fraction of the cost.
template <class F> std::string asDoubleWhenExact(long double value, F format)
{
    const auto narrow = static_cast<double>(value);
    if (static_cast<long double>(narrow) == value)
        return format(narrow);
    return format(value);
}

void skipSpaces(std::string_view text, std::size_t& i)
{
    while (i < text.size() && text[i] == ' ')
        ++i;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::size_t numberTextRoom(const FormatSettings& fs)
{
    // A sign, 24 digits with a padding zero, a group mark before every third, the point;
    // the exponent form and "-INF" take less.
    return 32 + 8 * fs.thousandSeparator.size() + fs.decimalSeparator.size();
}

char* writeMoney(char* out, double value, const FormatSettings& fs)
{
    return writeFixed(out, value, 2, 1, true, fs);
}

char* writeTwoDigits(char* out, double value, const FormatSettings& fs)
{
    return writeFixed(out, value, 0, 2, false, fs);
}

std::string formatMoney(long double value, const FormatSettings& fs)
{
    return asDoubleWhenExact(value, [&](auto v) {
        return writtenText(fs, [&](char* out) { return writeFixed(out, v, 2, 1, true, fs); });
    });
}

std::string formatTwoDigits(long double value, const FormatSettings& fs)
{
    return asDoubleWhenExact(value, [&](auto v) {
        return writtenText(fs, [&](char* out) { return writeFixed(out, v, 0, 2, false, fs); });
    });
}

std::string formatGeneral(double value, const FormatSettings& fs)
{
    return general(value, fs);
}

std::optional<std::int32_t> parseInteger(std::string_view text)
{
    std::size_t i = 0;
    skipSpaces(text, i);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<double> parseFloat(std::string_view text)
{
    // Rebuilt in the form from_chars reads, read in extended precision, then rounded to
    // double.
    constexpr std::string_view sep = ".";
    std::string plain; // the number in the form from_chars reads
    plain.reserve(text.size());
    std::size_t i = 0;
    skipSpaces(text, i);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            plain += '-';
        ++i;
    }
    bool anyDigit = false;
    bool separatorSeen = false;
    while (i < text.size()) {
        if (isDigit(text[i])) {
            plain += text[i++];
            anyDigit = true;
        } else if (!separatorSeen && text.substr(i).starts_with(sep)) {
            plain += '.';
            i += sep.size();
            separatorSeen = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            plain += text[i++];
        bool expDigit = false;
        while (i < text.size() && isDigit(text[i])) {
            plain += text[i++];
            expDigit = true;
        }
        if (!expDigit)
            return std::nullopt;
    }
    skipSpaces(text, i);
    if (i != text.size())
        return std::nullopt;

    const std::optional<long double> extended = readExtended(plain);
    if (!extended)
        return std::nullopt;
    const double result = static_cast<double>(*extended);
    // Beyond the range of a double: refused rather than stored as infinity.
    if (std::isinf(result))
        return std::nullopt;
    return result;
}

} // namespace stock
