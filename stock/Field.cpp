/*
 * Field objects that read and write one column of a MemTable, reached by the field's index in the
 * table's field list. Integer, float and string fields convert text in both directions, and the
 * two number fields shape their grid text with the money or two-digit formats. For stored rows,
 * number fields write the text straight into a buffer through writeDisplayTextAt, and storedText
 * turns that buffer into a string. Refused text throws FieldError with a message built from a
 * two-place pattern.
 */
#include "Field.h"

#include "MemTable.h"
#include "NumberFormat.h"

#include <algorithm>
#include <charconv>

namespace stock {

namespace {

// Example: text "12x" and field "QTD" give "'12x' is not a valid integer value for field 'QTD'".
std::string fieldMessage(const char* pattern, std::string_view text, const std::string& field)
{
    // The pattern has two "%s" places: the refused text, then the field name.
    std::string out;
    std::string_view rest = pattern;
    const std::string_view args[2] = {text, field};
    for (const std::string_view arg : args) {
        const std::size_t at = rest.find("%s");
        out += rest.substr(0, at);
        out += arg;
        // Skips the two characters of the "%s" just filled.
        rest.remove_prefix(at + 2);
    }
    out += rest;
    return out;
}

std::string intToString(std::int32_t value)
{
    // An int32 takes at most 11 characters ("-2147483648"), so 16 places are enough.
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    return std::string(buf, end);
}

// None yields empty text; integerText and floatText handle None themselves before calling this.
std::string formatted(double value, DisplayFormat format)
{
    switch (format) {
    case DisplayFormat::Money:
        return formatMoney(value);
    case DisplayFormat::TwoDigits:
        return formatTwoDigits(value);
    case DisplayFormat::None:
        break;
    }
    return {};
}

// None writes nothing and returns `out` unchanged; the write paths check for None before calling
// this.
char* writeFormatted(char* out, double value, DisplayFormat format)
{
    switch (format) {
    case DisplayFormat::Money:
        return writeMoney(out, value);
    case DisplayFormat::TwoDigits:
        return writeTwoDigits(out, value);
    case DisplayFormat::None:
        break;
    }
    return out;
}

// The display text of a stored row, made by a field's writeDisplayTextAt.
std::string storedText(const Field& field, int row)
{
    return writtenText(formatSettings(),
                       [&](char* out) { return field.writeDisplayTextAt(out, row); });
}

// Byte length of the first `count` characters of UTF-8 text; continuation bytes belong to the
// character they follow, so a cut there never splits one.
std::size_t prefixBytes(std::string_view text, int count)
{
    // When the text has no more bytes than `count`, it holds no more than `count` characters and
    // is kept whole; a negative count also keeps it whole through the loop.
    if (count >= 0 && text.size() <= static_cast<std::size_t>(count))
        return text.size(); // no more characters than bytes

    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte of character number count+1 is where the cut goes. Example: "Açaí" with
        // count 3 cuts at byte 4, keeping "Aça".
        if ((byte & 0xC0) != 0x80 && seen++ == count)
            return i;
    }
    return text.size();
}

} // namespace

Field::Field(MemTable& table, std::string name, FieldType type, FieldKind kind,
             DisplayFormat format, int index)
    : m_table(table), m_name(std::move(name)), m_type(type), m_kind(kind), m_format(format),
      m_index(index)
{
}

bool Field::isNull() const
{
    return m_table.isNullValue(m_index);
}

void Field::clear()
{
    m_table.setNull(m_index);
}

char* Field::writeDisplayTextAt(char*, int) const
{
    // Only the number fields override this, so a string field reaching it throws logic_error.
    throw std::logic_error("Field '" + m_name + "' is not a number field");
}

IntegerField::IntegerField(MemTable& table, std::string name, FieldKind kind, DisplayFormat format,
                           int index)
    : Field(table, std::move(name), FieldType::Integer, kind, format, index)
{
}

std::int32_t IntegerField::asInteger() const
{
    return m_table.integerValue(m_index);
}

void IntegerField::setAsInteger(std::int32_t value)
{
    m_table.setValue(m_index, value);
}

std::string IntegerField::asString() const
{
    // Null gives empty text, not "0".
    return isNull() ? std::string() : intToString(asInteger());
}

void IntegerField::setAsString(std::string_view text)
{
    // Empty text nulls the field without parsing.
    if (text.empty()) {
        clear();
        return;
    }
    // A refused value throws before anything is written, so the field keeps its old value.
    const std::optional<std::int32_t> value = parseInteger(text);
    if (!value)
        throw FieldError(
            fieldMessage("'%s' is not a valid integer value for field '%s'", text, m_name));
    setAsInteger(*value);
}

namespace {

std::string integerText(std::int32_t value, DisplayFormat format)
{
    return format == DisplayFormat::None ? intToString(value) : formatted(value, format);
}

} // namespace

std::string IntegerField::displayText() const
{
    return isNull() ? std::string() : integerText(asInteger(), m_format);
}

std::string IntegerField::displayTextAt(int row) const
{
    // Checked first because writeDisplayTextAt expects a non-null stored value.
    return m_table.isNullAt(row, m_index) ? std::string() : storedText(*this, row);
}

char* IntegerField::writeDisplayTextAt(char* out, int row) const
{
    const std::int32_t value = m_table.integerAt(row, m_index);
    // Plain digits when there is no display format.
    if (m_format == DisplayFormat::None)
        return std::to_chars(out, out + 16, value).ptr;
    return writeFormatted(out, value, m_format);
}

FloatField::FloatField(MemTable& table, std::string name, FieldKind kind, DisplayFormat format,
                       int index)
    : Field(table, std::move(name), FieldType::Float, kind, format, index)
{
}

std::int32_t FloatField::asInteger() const
{
    return roundToInt32(asFloat());
}

double FloatField::asFloat() const
{
    return m_table.floatValue(m_index);
}

void FloatField::setAsInteger(std::int32_t value)
{
    // The integer is stored widened to a double.
    m_table.setValue(m_index, static_cast<double>(value));
}

void FloatField::setAsFloat(double value)
{
    m_table.setValue(m_index, value);
}

std::string FloatField::asString() const
{
    return isNull() ? std::string() : formatGeneral(asFloat());
}

void FloatField::setAsString(std::string_view text)
{
    if (text.empty()) {
        clear();
        return;
    }
    // A parse refusal leaves the field unchanged, as with IntegerField.
    const std::optional<double> value = parseFloat(text);
    if (!value)
        throw FieldError(
            fieldMessage("'%s' is not a valid floating point value for field '%s'", text, m_name));
    setAsFloat(*value);
}

namespace {

std::string floatText(double value, DisplayFormat format)
{
    return format == DisplayFormat::None ? formatGeneral(value) : formatted(value, format);
}

} // namespace

std::string FloatField::displayText() const
{
    return isNull() ? std::string() : floatText(asFloat(), m_format);
}

std::string FloatField::displayTextAt(int row) const
{
    return m_table.isNullAt(row, m_index) ? std::string() : storedText(*this, row);
}

char* FloatField::writeDisplayTextAt(char* out, int row) const
{
    const double value = m_table.floatAt(row, m_index);
    if (m_format == DisplayFormat::None) {
        // The general format comes back as a string, so it is copied into the buffer.
        const std::string text = formatGeneral(value);
        return std::copy(text.begin(), text.end(), out);
    }
    return writeFormatted(out, value, m_format);
}

StringField::StringField(MemTable& table, std::string name, FieldKind kind, int size, int index)
    : Field(table, std::move(name), FieldType::String, kind, DisplayFormat::None, index),
      m_size(size)
{
}

std::string StringField::asString() const
{
    return std::string(m_table.textValue(m_index));
}

void StringField::setAsString(std::string_view text)
{
    // Truncated to m_size characters without splitting a UTF-8 sequence; empty text is stored as
    // empty, not null.
    m_table.setValue(m_index, text.substr(0, prefixBytes(text, m_size)));
}

std::string StringField::displayText() const
{
    return asString();
}

std::string StringField::displayTextAt(int row) const
{
    // Reads the stored row's text directly, with no null check and no display format.
    return std::string(m_table.textAt(row, m_index));
}

} // namespace stock
