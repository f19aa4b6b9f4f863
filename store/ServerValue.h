#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace store {

// How the server typed a column, which decides how its text reads as a number.
enum class ValueKind { Integer, Decimal, Float, Text };

// One cell as the server sent it: its text (nullptr for NULL) and its column's kind.
struct ServerValue {
    const char* text = nullptr;
    std::size_t length = 0;
    ValueKind kind = ValueKind::Text;

    bool isNull() const { return text == nullptr; }
    std::string_view view() const
    {
        return isNull() ? std::string_view() : std::string_view(text, length);
    }
};

// A value a field refused; the message is ready to show.
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server's texts turned into numbers, each once, in the server's own form (never the
// regional one). A DECIMAL, integer or text cell is read in extended precision and rounded
// to double; a FLOAT/DOUBLE cell is first brought to 15 significant digits, the precision
// the server's text form of it promises.

// A number field (custo, preco): null gives none; a cell that is no number fails naming
// `field`.
std::optional<double> fieldNumber(const ServerValue& value, std::string_view field);
// An integer field (codprod): null or empty gives none; anything but a 32-bit integer
// fails naming `field`.
std::optional<std::int32_t> fieldInteger(const ServerValue& value, std::string_view field);
// A stock quantity: null reads 0; a text cell that is no number fails.
double quantity(const ServerValue& value);
// The value as a message names it: numbers in their general form with the regional
// separator, text as it came.
std::string messageText(const ServerValue& value);

} // namespace store
