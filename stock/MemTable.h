#pragma once

#include "Field.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace stock {

// A copy of one stored value, for readers that take any type: null, a 32-bit integer, a
// double or UTF-8 text. The table itself keeps typed columns.
using Value = std::variant<std::monostate, std::int32_t, double, std::string>;
// A copy of a row: one value per field of the table, calculated fields included.
using Record = std::vector<Value>;

// Told of the table's changes while its controls are enabled (the grid's data source).
class TableListener {
public:
    virtual ~TableListener() = default;
    virtual void tableChanged() = 0; // rows or structure changed: re-read everything
    virtual void currentChanged() {} // only the current row moved
};

// An in-memory table: rows in append order, a current row, an appending state, field
// objects that read and write the active record buffer, and a calculation rule. Rows are
// held in typed columns, one per field; the calculated values of a row are worked out once,
// when it is stored (they depend on their row alone).
class MemTable {
public:
    explicit MemTable(std::string name);
    ~MemTable();
    MemTable(const MemTable&) = delete;
    MemTable& operator=(const MemTable&) = delete;

    const std::string& name() const { return m_name; }

    // Structure; fields are added before the first open() and live as long as the table.
    IntegerField& addIntegerField(std::string name, FieldKind kind = FieldKind::Data,
                                  DisplayFormat format = DisplayFormat::None);
    FloatField& addFloatField(std::string name, FieldKind kind = FieldKind::Data,
                              DisplayFormat format = DisplayFormat::None);
    StringField& addStringField(std::string name, int size, FieldKind kind = FieldKind::Data);
    const std::vector<std::unique_ptr<Field>>& fields() const { return m_fields; }
    Field* findField(std::string_view name) const;

    // The calculation rule, run when a row is stored and, while appending, when a calculated
    // field is read after a data-field write. Its own writes start no run.
    void setOnCalcFields(std::function<void(MemTable&)> handler);

    void open(); // closed: opens empty; open: does nothing
    bool active() const { return m_active; }
    void emptyDataSet();    // ends a pending append, removes every row, stays open
    void append();          // ends a pending append, starts a new all-null row at the end
    void post();            // stores the appended row at the end; it stays current
    void cancel();          // drops a pending append; nothing else changes
    void reserve(int rows); // room for this many rows, so a large load does not regrow
    // Replaces this table's rows by the stored rows of `other`, a table of the same
    // structure filled off-screen; `other` is left open and empty, and this table's old rows
    // are let go with the memory they held. The first row becomes current, and listeners
    // hear one tableChanged(): a finished result shows at once.
    void takeRows(MemTable& other);
    void first();
    void next();
    bool eof() const;
    // First row, in append order, whose integer field `fieldName` equals the key text.
    // Not found: false, the current row stays. Key that does not convert: FieldError
    // "Invalid value for field '%s'". Costs O(1): an index is kept per key field.
    bool locate(std::string_view fieldName, std::string_view keyText);
    // Builds now the index that locate() keeps for a key field, rather than at its first use.
    void indexKey(std::string_view fieldName);
    // Removes the current row (a pending append is that row: it is dropped); the next row, or
    // the new last one, becomes current.
    void deleteRow();

    void disableControls();
    void enableControls(); // on reaching 0, listeners get tableChanged()
    bool controlsDisabled() const { return m_disableCount > 0; }

    int recordCount() const; // stored rows
    int currentRow() const;  // 0-based index of the current stored row, -1 if none
    void moveTo(int row);    // makes a stored row current (the grid's selection)
    bool isAppending() const;

    // The display text of any stored row without moving the current row (for the grid).
    std::string displayTextAt(int row, const Field& field);
    // The value of any stored row, calculated fields included, the same way (sorting,
    // filtered totals, spreadsheet export).
    Value valueAt(int row, const Field& field) const;
    // Every value of a stored row (a whole-row export).
    Record recordAt(int row) const;

    void addListener(TableListener* listener);
    void removeListener(TableListener* listener);

    // Used by the field objects: the active record buffer's value of a field (null reads 0
    // or empty text), and writes to it.
    bool isNullValue(int fieldIndex) const;
    std::int32_t integerValue(int fieldIndex) const;
    double floatValue(int fieldIndex) const;
    std::string_view textValue(int fieldIndex) const;
    void setNull(int fieldIndex);
    void setValue(int fieldIndex, std::int32_t value);
    void setValue(int fieldIndex, double value);
    void setValue(int fieldIndex, std::string_view text);
    // The same for any stored row, whatever the active buffer.
    bool isNullAt(int row, int fieldIndex) const;
    std::int32_t integerAt(int row, int fieldIndex) const;
    double floatAt(int row, int fieldIndex) const;
    std::string_view textAt(int row, int fieldIndex) const;

private:
    struct Slot;
    void checkActive() const;
    Slot& writableSlot(int fieldIndex);         // refuses writes outside an append or a calculation
    const Slot* readSlot(int fieldIndex) const; // the pending row's slot, nullptr otherwise
    void written(int fieldIndex);               // a data-field write while appending
    void calculate();                           // runs the rule on the pending row
    void makeCurrent(int row);                  // -1: no current row
    void storeAppended();
    bool endAppend(); // true when the pending row was stored
    void rebuildKeyIndexes();
    const Field& keyField(std::string_view fieldName) const;
    void tellChanged();
    void tellCurrentChanged();

    struct Impl;
    std::unique_ptr<Impl> d;
    std::string m_name;
    std::vector<std::unique_ptr<Field>> m_fields;
    bool m_active = false;
    int m_disableCount = 0;
};

} // namespace stock
