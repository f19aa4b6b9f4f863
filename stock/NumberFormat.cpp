#include "NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace stock {

namespace {

// A value as `digits` (significant digits, no leading zero unless the value is zero) times
// 10^(exponent - digits.size() + 1): digits "125", exponent -1 is 0.125.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Correctly rounded (to nearest) decimal form with `significant` digits.
DecimalDigits toDecimal(long double value, int significant)
{
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.*Le", significant - 1, value);
    DecimalDigits d;
    int i = 0;
    if (buf[i] == '-') {
        d.negative = true;
        ++i;
    }
    for (; i < n && buf[i] != 'e'; ++i) {
        if (buf[i] >= '0' && buf[i] <= '9')
            d.digits.push_back(buf[i]);
    }
    d.exponent = std::atoi(buf + i + 1);
    return d;
}

bool allZero(const std::string& digits)
{
    return digits.find_first_not_of('0') == std::string::npos;
}

// The digits of round(|value| * 10^decimals), halves away from zero, from its decimal form.
std::string roundToDecimals(const DecimalDigits& d, int decimals)
{
    const int sig = static_cast<int>(d.digits.size());
    const int keep = d.exponent + 1 + decimals;
    if (keep <= 0)
        return (keep == 0 && d.digits[0] >= '5') ? "1" : "0";
    if (keep >= sig)
        return d.digits + std::string(keep - sig, '0');
    std::string kept = d.digits.substr(0, keep);
    if (d.digits[keep] >= '5') {
        int i = keep - 1;
        for (; i >= 0 && kept[i] == '9'; --i)
            kept[i] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[i];
    }
    return kept;
}

std::string nonFinite(long double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// General form with at most 15 significant digits; exponent form ("1,5E-5", "1E15") when
// the decimal exponent is 15 or more or below -4.
std::string general(long double value, const FormatSettings& fs)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (value == 0)
        return "0";
    DecimalDigits d = toDecimal(value, 15);
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    std::string out = d.negative ? "-" : "";
    const int sig = static_cast<int>(d.digits.size());
    if (d.exponent >= 15 || d.exponent < -4) {
        out += d.digits[0];
        if (sig > 1)
            out += fs.decimalSeparator + d.digits.substr(1);
        out += 'E';
        out += std::to_string(d.exponent);
    } else if (d.exponent >= 0) {
        const int intDigits = d.exponent + 1;
        if (sig <= intDigits) {
            out += d.digits + std::string(intDigits - sig, '0');
        } else {
            out += d.digits.substr(0, intDigits) + fs.decimalSeparator + d.digits.substr(intDigits);
        }
    } else {
        out += "0" + fs.decimalSeparator + std::string(-d.exponent - 1, '0') + d.digits;
    }
    return out;
}

void appendGrouped(std::string& out, const std::string& intDigits, const std::string& separator)
{
    const std::size_t n = intDigits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += intDigits[i];
    }
}

// Both display formats: 18 significant digits first, then `decimals` places with halves
// away from zero; at least `minIntDigits` integer digits.
std::string formatFixed(long double value, int decimals, int minIntDigits, bool grouped,
                        const FormatSettings& fs)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    const DecimalDigits d = toDecimal(value, 18);
    if (d.exponent >= 18 && !allZero(d.digits))
        return general(value, fs);
    std::string kept = roundToDecimals(d, decimals);
    if (static_cast<int>(kept.size()) < decimals + minIntDigits)
        kept.insert(0, decimals + minIntDigits - kept.size(), '0');
    const std::string intDigits = kept.substr(0, kept.size() - decimals);
    std::string out = (d.negative && !allZero(kept)) ? "-" : "";
    if (grouped)
        appendGrouped(out, intDigits, fs.thousandSeparator);
    else
        out += intDigits;
    if (decimals > 0)
        out += fs.decimalSeparator + kept.substr(kept.size() - decimals);
    return out;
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

std::string formatMoney(long double value, const FormatSettings& fs)
{
    return formatFixed(value, 2, 1, true, fs);
}

std::string formatTwoDigits(long double value, const FormatSettings& fs)
{
    return formatFixed(value, 0, 2, false, fs);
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

std::optional<double> parseFloat(std::string_view text, const FormatSettings& fs)
{
    const std::string_view sep = fs.decimalSeparator;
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
        } else if (!separatorSeen && !sep.empty() && text.substr(i).starts_with(sep)) {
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

    long double extended = 0;
    const char* end = plain.data() + plain.size();
    const auto [ptr, ec] = std::from_chars(plain.data(), end, extended);
    if (ec != std::errc{} || ptr != end)
        return std::nullopt;
    const double result = static_cast<double>(extended);
    // Beyond the range of a double: refused rather than stored as infinity.
    if (std::isinf(result))
        return std::nullopt;
    return result;
}

std::int32_t roundToInt32(double value)
{
    // Within the 32-bit range: plain integer arithmetic.
    if (value > -2147483649.0 && value < 2147483648.0) {
        const double floor = std::floor(value);
        const double fraction = value - floor;
        auto whole = static_cast<std::int64_t>(floor);
        if (fraction > 0.5 || (fraction == 0.5 && (whole & 1) != 0))
            ++whole;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(whole));
    }
    if (!std::isfinite(value))
        return 0;
    const double floor = std::floor(value);
    const double fraction = value - floor; // exact
    double whole = floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        whole = floor + 1.0;
    // Low 32 bits of the whole number, exact for every double.
    double low = std::fmod(whole, 4294967296.0);
    if (low < 0)
        low += 4294967296.0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
}

} // namespace stock
