#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stock {

class MemTable;

// A conversion a field refused; the message is ready to show.
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class FieldType { Integer, Float, String };
enum class FieldKind { Data, Calculated };
enum class DisplayFormat { None, Money /* "##,##0.00" */, TwoDigits /* "00" */ };

// A field object: reads and writes one column of its table's active record buffer (the
// current row, the row being appended, or the row being calculated).
class Field {
public:
    virtual ~Field() = default;
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const std::string& fieldName() const { return m_name; }
    FieldType type() const { return m_type; }
    FieldKind kind() const { return m_kind; }
    DisplayFormat displayFormat() const { return m_format; }
    int index() const { return m_index; } // position in the table's field list
    MemTable& table() const { return m_table; }
    bool isNumeric() const { return m_type != FieldType::String; } // right-aligned in the grid

    bool isNull() const;
    void clear(); // makes the field null

    // Null reads as empty text. Writing empty text makes a numeric field null; other text
    // is converted, and a refusal throws FieldError leaving the field as it was.
    virtual std::string asString() const = 0;
    virtual void setAsString(std::string_view text) = 0;
    // The grid's text: the display format applied; empty for null.
    virtual std::string displayText() const = 0;
    // The same for any stored row of the table, whatever its current row.
    virtual std::string displayTextAt(int row) const = 0;
    // A number field's display text of a stored row that is not null, written at `out`,
    // which has numberTextRoom() places; returns the end of the text. Text fields refuse.
    virtual char* writeDisplayTextAt(char* out, int row) const;

protected:
    Field(MemTable& table, std::string name, FieldType type, FieldKind kind, DisplayFormat format,
          int index);

    MemTable& m_table;
    std::string m_name;
    FieldType m_type;
    FieldKind m_kind;
    DisplayFormat m_format;
    int m_index;
};

class IntegerField : public Field {
public:
    IntegerField(MemTable& table, std::string name, FieldKind kind, DisplayFormat format,
                 int index);
    std::int32_t asInteger() const; // null reads 0
    void setAsInteger(std::int32_t value);
    std::string asString() const override;
    void setAsString(std::string_view text) override;
    std::string displayText() const override;
    std::string displayTextAt(int row) const override;
    char* writeDisplayTextAt(char* out, int row) const override;
};

class FloatField : public Field {
public:
    FloatField(MemTable& table, std::string name, FieldKind kind, DisplayFormat format, int index);
    std::int32_t asInteger() const; // nearest, halves to even, low 32 bits; null reads 0
    double asFloat() const;         // null reads 0
    void setAsInteger(std::int32_t value);
    void setAsFloat(double value);
    std::string asString() const override;
    void setAsString(std::string_view text) override;
    std::string displayText() const override;
    std::string displayTextAt(int row) const override;
    char* writeDisplayTextAt(char* out, int row) const override;
};

class StringField : public Field {
public:
    StringField(MemTable& table, std::string name, FieldKind kind, int size, int index);
    int size() const { return m_size; } // in characters (UTF-8 code points)
    std::string asString() const override;
    // Keeps the first size() characters, never splitting one; empty text is stored, not null.
    void setAsString(std::string_view text) override;
    std::string displayText() const override;
    std::string displayTextAt(int row) const override;

private:
    int m_size;
};

} // namespace stock
