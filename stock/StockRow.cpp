/*
 * Fills in a stock row's calculated fields and turns each grid column into its display text.
 * displayText returns a text column's string as it is; for a number column it goes through
 * writtenText, which hands a buffer of numberTextRoom places to writeDisplayText. writeDisplayText
 * reads the value with numberAt and picks the money, two-digit or plain integer form from
 * displayFormat. firstCharacters cuts UTF-8 text at a code-point boundary.
 */
#include "StockRow.h"

#include "NumberFormat.h"

#include <charconv>

namespace stock {

void memEstoqueCalcFields(StockRow& row)
{
    // Unsigned addition: the sum wraps like a 32-bit register, without undefined behaviour.
    const std::uint32_t sum =
        static_cast<std::uint32_t>(row.qt1) + static_cast<std::uint32_t>(row.qt2.value_or(0));
    // A missing qt2 counts 0; qt1 2147483647 plus qt2 1 gives 2147483648, stored as -2147483648.
    row.qt = static_cast<std::int32_t>(sum);
    // The products are formed in extended precision and only then rounded to double.
    const auto qt = static_cast<long double>(row.qt);
    row.vlEstPrecoVenda = static_cast<double>(qt * static_cast<long double>(row.preco.value_or(0)));
    row.vlEstPrecoCusuto =
        static_cast<double>(qt * static_cast<long double>(row.custo.value_or(0)));
}

std::string_view firstCharacters(std::string_view text, int count)
{
    // A negative count skips this shortcut, and the loop below never matches it, so the whole text
    // comes back.
    if (count >= 0 && text.size() <= static_cast<std::size_t>(count))
        return text; // no more characters than bytes
    // Continuation bytes belong to the character they follow.
    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A byte that is not a continuation starts a character; when the count-th such start is
        // reached, the text is cut before it. For example, "ação" with count 2 stops at the lead
        // byte of "ã", at index 3, giving "aç".
        if ((byte & 0xC0) != 0x80 && seen++ == count)
            return text.substr(0, i);
    }
    return text;
}

DisplayFormat displayFormat(StockColumn column)
{
    switch (column) {
    case StockColumn::custo:
    case StockColumn::preco:
    case StockColumn::vlEstPrecoVenda:
    case StockColumn::vlEstPrecoCusuto:
        return DisplayFormat::Money;
    case StockColumn::qt1:
    case StockColumn::qt2:
        return DisplayFormat::TwoDigits;
    // codprod and qt have no format and are written as plain integers.
    default:
        return DisplayFormat::None;
    }
}

bool isText(StockColumn column)
{
    return column == StockColumn::descricao || column == StockColumn::und;
}

int textSize(StockColumn column)
{
    return column == StockColumn::descricao ? kDescricaoSize
           : column == StockColumn::und     ? kUndSize
                                            : 0;
}

// Only the text columns give none here; qt and both computed values always have a value.
std::optional<double> numberAt(const StockRow& row, StockColumn column)
{
    switch (column) {
    case StockColumn::codprod:
        return row.codprod;
    case StockColumn::custo:
        return row.custo;
    case StockColumn::preco:
        return row.preco;
    case StockColumn::qt:
        return row.qt;
    case StockColumn::qt1:
        return row.qt1;
    case StockColumn::qt2:
        return row.qt2;
    case StockColumn::vlEstPrecoVenda:
        return row.vlEstPrecoVenda;
    case StockColumn::vlEstPrecoCusuto:
        return row.vlEstPrecoCusuto;
    case StockColumn::descricao:
    case StockColumn::und:
        break;
    }
    return std::nullopt;
}

const std::string& textAt(const StockRow& row, StockColumn column)
{
    // Every column other than und yields descricao, number columns included.
    return column == StockColumn::und ? row.und : row.descricao;
}

char* writeDisplayText(char* out, const StockRow& row, StockColumn column, const FormatSettings& fs)
{
    const std::optional<double> value = numberAt(row, column);
    if (!value)
        return out;
    switch (displayFormat(column)) {
    case DisplayFormat::Money:
        return writeMoney(out, *value, fs);
    case DisplayFormat::TwoDigits:
        return writeTwoDigits(out, *value, fs);
    case DisplayFormat::None:
        break;
    }
    // codprod and qt: whole numbers as they are.
    return std::to_chars(out, out + 16, static_cast<std::int32_t>(*value)).ptr;
}

std::string displayText(const StockRow& row, StockColumn column, const FormatSettings& fs)
{
    if (isText(column))
        return textAt(row, column);
    return writtenText(fs, [&](char* out) { return writeDisplayText(out, row, column, fs); });
}

} // namespace stock
