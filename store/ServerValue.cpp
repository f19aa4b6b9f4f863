#include "ServerValue.h"

#include <stock/NumberFormat.h>

#include <array>
#include <charconv>
#include <cmath>

namespace store {

namespace {

// N / 10^k for a plain number's text ("-12.500") of at most 15 digits, k of them after the
// point, k at most `maxDecimals`: N and 10^k are exact in a double, so one division gives
// the double nearest the text's value. nullopt for any other text. It pays: read by
// from_chars, --report over 100,000 rows ran a third more instructions.
std::optional<double> shortDecimal(std::string_view text, int maxDecimals)
{
    static constexpr auto powers = [] {
        std::array<double, 16> p{};
        p[0] = 1;
        for (std::size_t k = 1; k < p.size(); ++k)
            p[k] = p[k - 1] * 10;
        return p;
    }();
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const bool negative = i == 1;
    std::uint64_t digits = 0;
    int count = 0, decimals = -1;
    for (; i < text.size() && count <= 15; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            digits = digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
            ++count;
            if (decimals >= 0)
                ++decimals;
        } else if (text[i] == '.' && decimals < 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    if (i != text.size() || count == 0 || count > 15 || decimals == 0 || decimals > maxDecimals)
        return std::nullopt;
    const double value = static_cast<double>(digits) / powers[decimals < 0 ? 0 : decimals];
    return negative ? -value : value;
}

// The server's text of a number ("12.50", "-1e-05") as the double nearest it.
double nearestDouble(std::string_view text)
{
    if (const std::optional<double> value = shortDecimal(text, 15))
        return *value;
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Whether a DECIMAL's text has at most 15 significant digits and a decimal exponent from -4
// to 14: its double then holds those digits exactly, and its general form is the text.
bool shortDecimalDigits(std::string_view text)
{
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    const std::size_t intLength = i - intStart;
    if (intLength == 0 || (intLength > 1 && text[intStart] == '0'))
        return false;
    std::size_t fracStart = i, fracLength = 0;
    if (i < text.size() && text[i] == '.') {
        fracStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        fracLength = i - fracStart;
    }
    if (i != text.size())
        return false;
    while (fracLength > 0 && text[fracStart + fracLength - 1] == '0')
        --fracLength;
    if (text[intStart] != '0')
        return intLength + fracLength <= 15;
    std::size_t zeros = 0; // 0.000ddd
    while (zeros < fracLength && text[fracStart + zeros] == '0')
        ++zeros;
    return fracLength == 0 || (zeros <= 3 && fracLength - zeros <= 15);
}

// A double brought to 15 significant digits, read back in extended precision and rounded to
// double: what its general text form reads back as.
double fifteenDigits(double value)
{
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14).ptr;
    return *stock::parseFloat(std::string_view(text, static_cast<std::size_t>(end - text)));
}

std::string refusedMessage(const ServerValue& value, const char* what, std::string_view field)
{
    return "'" + messageText(value) + "' is not a valid " + what + " value for field '" +
           std::string(field) + "'";
}

} // namespace

std::optional<double> fieldNumber(const ServerValue& value, std::string_view field)
{
    if (value.isNull())
        return std::nullopt;
    const std::string_view text = value.view();
    switch (value.kind) {
    case ValueKind::Decimal:
        if (shortDecimalDigits(text)) {
            // With at most three decimals the text's value never lies close enough to a half
            // between two doubles for the extended-precision reading to round it otherwise.
            const std::optional<double> exact = shortDecimal(text, 3);
            const double read = exact ? *exact : *stock::parseFloat(text);
            return read == 0 ? 0.0 : read; // "-0.00" is no negative zero
        }
        [[fallthrough]];
    case ValueKind::Float:
        if (const double read = nearestDouble(text); std::isfinite(read))
            return fifteenDigits(read);
        break;
    case ValueKind::Integer:
    case ValueKind::Text:
        if (text.empty())
            return std::nullopt;
        if (const std::optional<double> read = stock::parseFloat(text))
            return read;
        break;
    }
    throw ValueError(refusedMessage(value, "floating point", field));
}

std::optional<std::int32_t> fieldInteger(const ServerValue& value, std::string_view field)
{
    if (value.isNull() || value.length == 0)
        return std::nullopt;
    std::optional<std::int32_t> read;
    if (value.kind == ValueKind::Decimal || value.kind == ValueKind::Float) {
        // Taken through its general form, as any number column's.
        const double number = fifteenDigits(nearestDouble(value.view()));
        if (number == std::trunc(number) && number >= -2147483648.0 && number <= 2147483647.0)
            read = static_cast<std::int32_t>(number);
    } else {
        read = stock::parseInteger(value.view());
    }
    if (!read)
        throw ValueError(refusedMessage(value, "integer", field));
    return read;
}

double quantity(const ServerValue& value)
{
    if (value.isNull())
        return 0;
    if (value.kind != ValueKind::Text)
        return nearestDouble(value.view());
    if (const std::optional<double> read = stock::parseFloat(value.view()))
        return *read;
    throw ValueError("'" + std::string(value.view()) + "' is not a valid floating point value");
}

std::string messageText(const ServerValue& value)
{
    if (value.kind == ValueKind::Decimal || value.kind == ValueKind::Float)
        return stock::formatGeneral(nearestDouble(value.view()));
    return std::string(value.view());
}

} // namespace store
