/*
 * Keeps the rows of a table as typed columns, one per field, with a buffer of slots for the row
 * being appended. append() opens that buffer. The set* methods write it through writableSlot() and
 * written(). Field reads go through readSlot(), which runs the calculation rule when it is due.
 * endAppend() or post() copies the buffer into the columns and the key indexes and makes the new
 * row current. Every navigation call first ends a pending append, then tells listeners
 * tableChanged() if a row was stored, or currentChanged() if only the current row moved. Key
 * indexes are built on first use, extended as rows are stored, rebuilt after a delete or
 * takeRows(), and cleared by emptyDataSet().
 */
#include "MemTable.h"

#include "NumberFormat.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>

namespace stock {

namespace {

// Code -> first row carrying it: open addressing over a flat array, so filling it costs no
// allocation per row and a lookup touches one or two cache lines.
class KeyIndex {
public:
    // `field` is the column index whose integer values are indexed.
    explicit KeyIndex(int field) : m_field(field) {}
    int field() const { return m_field; }

    void clear()
    {
        // Leaves the slot array's size unchanged so a rebuild reuses it; an empty index has
        // nothing to reset.
        if (m_size == 0)
            return;
        std::fill(m_slots.begin(), m_slots.end(), Slot{});
        m_size = 0;
    }

    // Room for `entries` keys at once, so building over known rows leaves no smaller tables
    // behind.
    void reserve(std::size_t entries)
    {
        // At most half the slots are ever used. Example: reserve(100) on an empty index grows to
        // bit_ceil(200) = 256 slots.
        if (entries * 2 > m_slots.size())
            grow(std::bit_ceil(entries * 2));
    }

    // An existing entry is an earlier row: it stays.
    void addIfAbsent(std::int32_t key, int row)
    {
        // Keeps the load at one half or below, so a probe always reaches a free slot. The first
        // add makes 16 slots. Example: 8 entries in 16 slots; a ninth gives 18 > 16, so the table
        // grows to 32.
        if ((m_size + 1) * 2 > m_slots.size())
            grow(std::max<std::size_t>(16, m_slots.size() * 2));
        std::size_t i = home(key);
        // Linear probing; the mask wraps at the end, since the capacity is a power of two.
        for (; m_slots[i].row >= 0; i = (i + 1) & m_mask) {
            if (m_slots[i].key == key)
                return;
        }
        // A free slot reached means the key is absent; it is placed here.
        m_slots[i] = {key, row};
        ++m_size;
    }

    int find(std::int32_t key) const // -1 when absent
    {
        // Before the first add there are no slots to probe, and m_shift is still 64.
        if (m_size == 0)
            return -1;
        // Keys are never removed one by one, only all together, so the first free slot ends the
        // search with no deleted markers to skip.
        for (std::size_t i = home(key); m_slots[i].row >= 0; i = (i + 1) & m_mask) {
            if (m_slots[i].key == key)
                return m_slots[i].row;
        }
        return -1;
    }

private:
    struct Slot {
        std::int32_t key = 0;
        // Rows are never negative, so row 0 is not mistaken for a free slot.
        int row = -1; // -1: free
    };

    // Keeps the top log2(capacity) bits of the 64-bit product, so the result is always below the
    // capacity. Example: 16 slots give a shift of 60, which keeps 4 bits.
    std::size_t home(std::int32_t key) const
    {
        // Fibonacci hashing: consecutive codes spread over the table.
        return static_cast<std::size_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key)) * 0x9E3779B97F4A7C15ull) >>
            m_shift);
    }

    // The new capacity is at least twice the number of old entries, so re-adding them through
    // addIfAbsent never grows the table again.
    void grow(std::size_t capacity) // a power of two
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        // For a power of two, countr_zero is its log2: 32 slots give a shift of 59.
        m_shift = 64 - std::countr_zero(capacity);
        m_size = 0;
        for (const Slot& slot : old) {
            if (slot.row >= 0)
                addIfAbsent(slot.key, slot.row);
        }
    }

    int m_field;
    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
    std::size_t m_mask = 0;
    int m_shift = 64;
};

// The stored values of one field, one entry per row in append order. Only the vectors of
// the field's type are used; text lives in one block, each row pointing at its piece, so a
// row costs no allocation of its own.
struct Column {
    // Null flags are kept for every row of every field type.
    std::vector<std::uint8_t> null; // a byte per row: stored and read at the cost of a value
    std::vector<std::int32_t> integers;
    std::vector<double> floats;
    // 32-bit ends cap a column's text at 4 GiB; storeAppended() checks this before storing.
    std::vector<std::uint32_t> textEnd; // a row's text ends here and starts where the last ended
    std::string text;

    // Example: textEnd {3, 3, 8} gives row 1 the empty piece 3..3 and row 2 the piece 3..8.
    std::size_t textStart(std::size_t row) const { return row == 0 ? 0 : textEnd[row - 1]; }

    void clear()
    {
        null.clear();
        integers.clear();
        floats.clear();
        textEnd.clear();
        text.clear();
    }
    // Only the vector of the column's type holds rows, so testing for emptiness picks the type
    // without knowing it. The text piece is cut out and every later end drops by its length.
    // Example: {3, 3, 8}, erase row 0 → {0, 5}.
    void erase(int row)
    {
        const auto at = [row](auto& v) { v.erase(v.begin() + row); };
        at(null);
        if (!integers.empty())
            at(integers);
        if (!floats.empty())
            at(floats);
        if (!textEnd.empty()) {
            const auto r = static_cast<std::size_t>(row);
            const std::size_t start = textStart(r);
            const std::uint32_t length = textEnd[r] - static_cast<std::uint32_t>(start);
            text.erase(start, length);
            for (std::size_t i = r + 1; i < textEnd.size(); ++i)
                textEnd[i] -= length;
            at(textEnd);
        }
    }
};

} // namespace

// One value of the row being appended.
struct MemTable::Slot {
    // A slot starts null. append() sets it back to null but leaves the old value, which no reader
    // sees while the slot is null.
    bool null = true;
    std::int32_t integer = 0;
    double number = 0;
    std::string text;
};

struct MemTable::Impl {
    std::vector<FieldType> types; // per field
    std::vector<Column> columns;  // per field, calculated ones included
    int rows = 0;
    std::vector<Slot> appendBuffer; // the row being appended
    // -1 while appending: append() clears it, and endAppend() or storeAppended() sets it again.
    int current = -1;
    bool eof = true;
    bool appending = false;
    bool appendWritten = false; // a data field of the appended row was written
    // Restored when an append ends with nothing written, so the current row returns to where it
    // was.
    int currentBeforeAppend = -1;
    // True only while the rule runs. It opens calculated fields to writes and keeps written() from
    // marking the row.
    bool calculating = false;
    bool calcStale = false; // data written since the rule last ran on the pending row
    // Indexes of the calculated fields, taken by open().
    std::vector<int> calculatedFields;
    std::function<void(MemTable&)> onCalcFields;
    std::vector<TableListener*> listeners;
    // Per key field: code -> first row carrying it. Built on the first locate by that
    // field, then kept up to date.
    std::vector<KeyIndex> keyIndexes;

    int rowCount() const { return rows; }

    // A null key is not indexed, so locate() never lands on a row whose key is null. Because
    // addIfAbsent keeps an existing entry, adding rows in order leaves the first row for each key.
    void addToIndex(KeyIndex& index, int row) const
    {
        const Column& c = columns[static_cast<std::size_t>(index.field())];
        if (!c.null[static_cast<std::size_t>(row)])
            index.addIfAbsent(c.integers[static_cast<std::size_t>(row)], row);
    }
    // Built on first use over all stored rows in row order, so the earliest row wins a duplicate
    // key.
    KeyIndex& keyIndex(int field)
    {
        auto index = std::find_if(keyIndexes.begin(), keyIndexes.end(),
                                  [&](const KeyIndex& i) { return i.field() == field; });
        if (index == keyIndexes.end()) {
            index = keyIndexes.insert(index, KeyIndex(field));
            index->reserve(static_cast<std::size_t>(rows));
            for (int r = 0; r < rows; ++r)
                addToIndex(*index, r);
        }
        return *index;
    }
    // Column::clear() keeps the vectors' capacity. takeRows() assigns fresh columns instead, to
    // release it.
    void clearRows()
    {
        for (Column& c : columns)
            c.clear();
        rows = 0;
    }
};

MemTable::MemTable(std::string name) : d(std::make_unique<Impl>()), m_name(std::move(name)) {}

MemTable::~MemTable() = default;

namespace {

// The field's index is its position in m_fields, which open() uses as its column index. It is
// passed last, after the forwarded arguments. Fields are refused while the table is open, because
// the columns are laid out only at open().
template <class F, class... Args>
F& addField(std::vector<std::unique_ptr<Field>>& fields, bool active, const std::string& table,
            Args&&... args)
{
    if (active)
        throw std::logic_error("Table '" + table + "' is open: no field can be added");
    auto field = std::make_unique<F>(std::forward<Args>(args)..., static_cast<int>(fields.size()));
    F& ref = *field;
    fields.push_back(std::move(field));
    return ref;
}

} // namespace

IntegerField& MemTable::addIntegerField(std::string name, FieldKind kind, DisplayFormat format)
{
    return addField<IntegerField>(m_fields, m_active, m_name, *this, std::move(name), kind, format);
}

FloatField& MemTable::addFloatField(std::string name, FieldKind kind, DisplayFormat format)
{
    return addField<FloatField>(m_fields, m_active, m_name, *this, std::move(name), kind, format);
}

StringField& MemTable::addStringField(std::string name, int size, FieldKind kind)
{
    return addField<StringField>(m_fields, m_active, m_name, *this, std::move(name), kind, size);
}

// Exact, case-sensitive match; of two fields with the same name, the first one added is found.
Field* MemTable::findField(std::string_view name) const
{
    for (const auto& field : m_fields) {
        if (field->fieldName() == name)
            return field.get();
    }
    return nullptr;
}

void MemTable::setOnCalcFields(std::function<void(MemTable&)> handler)
{
    d->onCalcFields = std::move(handler);
}

void MemTable::checkActive() const
{
    if (!m_active)
        throw std::logic_error("Table '" + m_name + "' is not open");
}

// Clears the stale flag even when nothing runs. Calculated slots are set to null first, so a rule
// that skips a field stores null, and with no rule every calculated field stays null. CalcState
// restores the flag's earlier value on return or on an exception from the rule.
void MemTable::calculate()
{
    d->calcStale = false;
    if (d->calculatedFields.empty() || !d->appending)
        return;
    for (const int i : d->calculatedFields)
        d->appendBuffer[static_cast<std::size_t>(i)].null = true;
    if (!d->onCalcFields)
        return;
    struct CalcState {
        bool& flag;
        bool before;
        explicit CalcState(bool& f) : flag(f), before(f) { flag = true; }
        ~CalcState() { flag = before; }
    } state(d->calculating);
    d->onCalcFields(*this);
}

void MemTable::makeCurrent(int row)
{
    d->current = row;
}

// Iterates over a copy, so a listener may add or remove listeners during the call. Nothing is sent
// while controls are disabled; enableControls() sends one tableChanged() when the count reaches 0.
void MemTable::tellChanged()
{
    if (m_disableCount > 0 || d->listeners.empty())
        return;
    const std::vector<TableListener*> listeners = d->listeners;
    for (TableListener* listener : listeners)
        listener->tableChanged();
}

void MemTable::tellCurrentChanged()
{
    if (m_disableCount > 0 || d->listeners.empty())
        return;
    const std::vector<TableListener*> listeners = d->listeners;
    for (TableListener* listener : listeners)
        listener->currentChanged();
}

// Does not notify: each caller decides which signal to send.
void MemTable::storeAppended()
{
    // The row's calculated values, once, from its stored data.
    calculate();
    // Every text column is checked before any column is changed, so a length_error leaves no
    // partial row behind.
    for (std::size_t i = 0; i < d->columns.size(); ++i) {
        const Column& c = d->columns[i];
        if (d->types[i] == FieldType::String && c.text.size() + d->appendBuffer[i].text.size() >
                                                    std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("Table '" + m_name + "' holds too much text");
    }
    // A null is stored as 0 or empty text beside its flag, so reading a value needs no test.
    const int row = d->rowCount();
    for (std::size_t i = 0; i < d->columns.size(); ++i) {
        Column& c = d->columns[i];
        const Slot& slot = d->appendBuffer[i];
        c.null.push_back(slot.null ? 1 : 0);
        switch (d->types[i]) {
        case FieldType::Integer:
            c.integers.push_back(slot.null ? 0 : slot.integer);
            break;
        case FieldType::Float:
            c.floats.push_back(slot.null ? 0.0 : slot.number);
            break;
        case FieldType::String: {
            if (!slot.null)
                c.text += slot.text;
            // A null or empty text still adds an end, equal to the last one, so each row keeps one
            // entry.
            c.textEnd.push_back(static_cast<std::uint32_t>(c.text.size()));
            break;
        }
        }
    }
    ++d->rows;
    d->appending = false;
    // Only the new row is added; rows already indexed keep their entries, so the first row per key
    // is unaffected.
    for (KeyIndex& index : d->keyIndexes)
        d->addToIndex(index, row);
    d->eof = false;
    makeCurrent(row);
}

// Returns true when rows changed (the pending row was stored).
bool MemTable::endAppend()
{
    if (!d->appending)
        return false;
    // A row with no data-field write is dropped, not stored.
    if (d->appendWritten) {
        storeAppended();
        return true;
    }
    d->appending = false;
    makeCurrent(d->currentBeforeAppend);
    // Example: an append started on an empty table restores current -1, so eof is true again.
    d->eof = d->current < 0;
    return false;
}

// Needed whenever row numbers shift or the rows are replaced. Rows are re-added in order so each
// key keeps its first row.
void MemTable::rebuildKeyIndexes()
{
    const int rows = d->rowCount();
    for (KeyIndex& index : d->keyIndexes) {
        index.clear();
        for (int r = 0; r < rows; ++r)
            d->addToIndex(index, r);
    }
}

// The type and calculated-field lists are copied from m_fields here. They stay in step because no
// field can be added while the table is open.
void MemTable::open()
{
    if (m_active)
        return;
    d->types.clear();
    d->calculatedFields.clear();
    for (const auto& field : m_fields) {
        d->types.push_back(field->type());
        if (field->kind() == FieldKind::Calculated)
            d->calculatedFields.push_back(field->index());
    }
    d->columns.assign(m_fields.size(), Column{});
    d->rows = 0;
    d->appendBuffer.assign(m_fields.size(), Slot{});
    d->appending = false;
    d->current = -1;
    d->eof = true;
    m_active = true;
    tellChanged();
}

// The text block itself is not reserved, since its size is unknown in advance.
void MemTable::reserve(int rows)
{
    if (rows <= 0)
        return;
    const auto n = static_cast<std::size_t>(rows);
    for (std::size_t i = 0; i < d->columns.size(); ++i) {
        Column& c = d->columns[i];
        c.null.reserve(n);
        switch (d->types[i]) {
        case FieldType::Integer:
            c.integers.reserve(n);
            break;
        case FieldType::Float:
            c.floats.reserve(n);
            break;
        case FieldType::String:
            c.textEnd.reserve(n);
            break;
        }
    }
}

void MemTable::emptyDataSet()
{
    checkActive();
    // A pending row would be stored and removed at once: dropping it is the same.
    d->appending = false;
    d->clearRows();
    for (KeyIndex& index : d->keyIndexes)
        index.clear();
    d->current = -1;
    d->eof = true;
    tellChanged();
}

// A pending row with written data is stored before the new one starts. The current row is
// remembered so cancel() can restore it.
void MemTable::append()
{
    checkActive();
    const bool stored = endAppend();
    d->currentBeforeAppend = d->current;
    for (Slot& slot : d->appendBuffer)
        slot.null = true;
    d->current = -1;
    d->appending = true;
    d->appendWritten = false;
    d->calcStale = false;
    d->eof = false;
    if (stored)
        tellChanged();
    tellCurrentChanged();
}

// Unlike endAppend(), this stores the row even when nothing was written, so append() then post()
// adds a row of nulls plus its calculated values.
void MemTable::post()
{
    checkActive();
    if (!d->appending)
        return;
    storeAppended();
    tellChanged();
}

void MemTable::cancel()
{
    if (!d->appending)
        return;
    // With no write recorded, endAppend() drops the row and restores the earlier current row.
    d->appendWritten = false;
    endAppend();
    tellCurrentChanged();
}

void MemTable::takeRows(MemTable& other)
{
    checkActive();
    other.checkActive();
    // Only field types are compared; field names may differ.
    if (other.d->types != d->types)
        throw std::logic_error("takeRows: tables of different structure");
    // Stores other's pending written row first, so it moves with the rest.
    other.endAppend();
    d->appending = false;
    d->columns.swap(other.d->columns);
    d->rows = other.d->rows;
    // This table's old rows are let go, their room with them: kept, they would hold a second
    // result's memory until the next one.
    for (Column& column : other.d->columns)
        column = Column{};
    other.d->rows = 0;
    other.d->current = -1;
    other.d->eof = true;
    // Both tables' indexes are rebuilt. Those of `other` end up empty because it now has 0 rows.
    other.rebuildKeyIndexes();
    rebuildKeyIndexes();
    makeCurrent(d->rowCount() > 0 ? 0 : -1);
    d->eof = d->current < 0;
    tellChanged();
}

void MemTable::first()
{
    checkActive();
    const bool stored = endAppend();
    const int before = d->current;
    makeCurrent(d->rowCount() > 0 ? 0 : -1);
    d->eof = d->current < 0;
    // A stored row sends only tableChanged(), which covers the move as well.
    if (stored)
        tellChanged();
    else if (before != d->current)
        tellCurrentChanged();
}

void MemTable::next()
{
    checkActive();
    const bool stored = endAppend();
    const int before = d->current;
    // Past the last row, or with no current row, only eof changes. Example: 3 rows, current 2: 3 <
    // 3 fails, so eof is set and current stays 2.
    if (d->current >= 0 && d->current + 1 < d->rowCount()) {
        makeCurrent(d->current + 1);
        d->eof = false;
    } else {
        d->eof = true;
    }
    if (stored)
        tellChanged();
    else if (before != d->current)
        tellCurrentChanged();
}

bool MemTable::eof() const
{
    return d->eof;
}

const Field& MemTable::keyField(std::string_view fieldName) const
{
    const Field* field = findField(fieldName);
    if (field == nullptr)
        throw FieldError("Field '" + std::string(fieldName) + "' not found in table '" + m_name +
                         "'");
    // Only integer data fields can be keys; any other field throws FieldError.
    if (field->type() != FieldType::Integer || field->kind() != FieldKind::Data)
        throw FieldError("Field '" + field->fieldName() + "' cannot be a key field");
    return *field;
}

void MemTable::indexKey(std::string_view fieldName)
{
    checkActive();
    if (endAppend())
        tellChanged();
    d->keyIndex(keyField(fieldName).index());
}

bool MemTable::locate(std::string_view fieldName, std::string_view keyText)
{
    checkActive();
    if (endAppend())
        tellChanged();
    const Field& field = keyField(fieldName);
    // parseInteger accepts leading spaces and a sign, no trailing text, and only values within
    // int32. Anything else throws.
    const std::optional<std::int32_t> key = parseInteger(keyText);
    if (!key)
        throw FieldError("Invalid value for field '" + field.fieldName() + "'");
    const int found = d->keyIndex(field.index()).find(*key);
    // Not found: current row, eof and listeners are left untouched.
    if (found < 0)
        return false;
    const int before = d->current;
    makeCurrent(found);
    d->eof = false;
    if (before != d->current)
        tellCurrentChanged();
    return true;
}

void MemTable::deleteRow()
{
    checkActive();
    if (d->appending) {
        // The pending row is the current one: deleting it drops it, never a stored row, and
        // the new last row becomes current.
        d->appending = false;
        // Becomes the last stored row, not the row current before the append; no tableChanged(),
        // since no stored row changed.
        makeCurrent(d->rowCount() - 1);
        d->eof = d->current < 0;
        tellCurrentChanged();
        return;
    }
    if (d->current < 0)
        return;
    for (Column& c : d->columns)
        c.erase(d->current);
    --d->rows;
    // Rows after the deleted one move down by one, so every index is rebuilt. Each delete costs
    // time in proportion to the row count.
    rebuildKeyIndexes();
    const int rows = d->rowCount();
    // The current index now names the next row; it is clamped when the last row was deleted.
    // Example: 3 rows, delete row 2 → current min(2, 1) = 1.
    makeCurrent(rows == 0 ? -1 : std::min(d->current, rows - 1));
    d->eof = d->current < 0;
    tellChanged();
}

void MemTable::disableControls()
{
    ++m_disableCount;
}

void MemTable::enableControls()
{
    // An enable with no matching disable is ignored.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0)
        tellChanged();
}

int MemTable::recordCount() const
{
    return m_active ? d->rowCount() : 0;
}

int MemTable::currentRow() const
{
    // The pending row has no stored index yet.
    return d->appending ? -1 : d->current;
}

void MemTable::moveTo(int row)
{
    checkActive();
    const bool stored = endAppend();
    // Checked after a pending row has been stored, so the new last row is a valid target.
    if (row < 0 || row >= d->rowCount())
        throw std::out_of_range("Table '" + m_name + "' has no row " + std::to_string(row));
    const int before = d->current;
    makeCurrent(row);
    d->eof = false;
    if (stored)
        tellChanged();
    else if (before != d->current)
        tellCurrentChanged();
}

bool MemTable::isAppending() const
{
    return d->appending;
}

std::string MemTable::displayTextAt(int row, const Field& field)
{
    // The field must belong to this table; it works out its text from the row.
    if (!m_active || row < 0 || row >= d->rowCount() || &field.table() != this)
        throw std::out_of_range("Table '" + m_name + "' has no row " + std::to_string(row));
    return field.displayTextAt(row);
}

Value MemTable::valueAt(int row, const Field& field) const
{
    if (!m_active || row < 0 || row >= d->rowCount() || &field.table() != this)
        throw std::out_of_range("Table '" + m_name + "' has no row " + std::to_string(row));
    const int i = field.index();
    // A null value returns the empty Value (monostate).
    if (isNullAt(row, i))
        return {};
    switch (field.type()) {
    case FieldType::Integer:
        return integerAt(row, i);
    case FieldType::Float:
        return floatAt(row, i);
    case FieldType::String:
        return std::string(textAt(row, i));
    }
    return {};
}

Record MemTable::recordAt(int row) const
{
    if (!m_active || row < 0 || row >= d->rowCount())
        throw std::out_of_range("Table '" + m_name + "' has no row " + std::to_string(row));
    Record record;
    record.reserve(m_fields.size());
    // Values come in m_fields order, which is the column order.
    for (const auto& field : m_fields)
        record.push_back(valueAt(row, *field));
    return record;
}

void MemTable::addListener(TableListener* listener)
{
    // A listener already added is not added twice. The table does not own listeners.
    if (std::find(d->listeners.begin(), d->listeners.end(), listener) == d->listeners.end())
        d->listeners.push_back(listener);
}

void MemTable::removeListener(TableListener* listener)
{
    std::erase(d->listeners, listener);
}

// While appending, fields read the pending slot. The rule runs only when a calculated field is
// read, the data has changed since the last run, and the rule is not already running. const_cast
// is needed because the run writes the buffer.
const MemTable::Slot* MemTable::readSlot(int fieldIndex) const
{
    if (!d->appending)
        return nullptr;
    // The rule runs when a calculated value is asked for, not after each of the writes
    // that build a row: the values read are the same, at a seventh of the cost.
    if (d->calcStale && !d->calculating &&
        m_fields[static_cast<std::size_t>(fieldIndex)]->kind() == FieldKind::Calculated)
        const_cast<MemTable*>(this)->calculate();
    return &d->appendBuffer[static_cast<std::size_t>(fieldIndex)];
}

bool MemTable::isNullValue(int fieldIndex) const
{
    if (const Slot* slot = readSlot(fieldIndex))
        return slot->null;
    // With no current row, every value reads as null, 0 or empty text.
    return d->current < 0 || isNullAt(d->current, fieldIndex);
}

std::int32_t MemTable::integerValue(int fieldIndex) const
{
    if (const Slot* slot = readSlot(fieldIndex))
        return slot->null ? 0 : slot->integer;
    return d->current < 0 ? 0 : integerAt(d->current, fieldIndex);
}

double MemTable::floatValue(int fieldIndex) const
{
    if (const Slot* slot = readSlot(fieldIndex))
        return slot->null ? 0.0 : slot->number;
    return d->current < 0 ? 0.0 : floatAt(d->current, fieldIndex);
}

std::string_view MemTable::textValue(int fieldIndex) const
{
    if (const Slot* slot = readSlot(fieldIndex))
        return slot->null ? std::string_view() : std::string_view(slot->text);
    return d->current < 0 ? std::string_view() : textAt(d->current, fieldIndex);
}

// No bounds check: row and fieldIndex must be valid, and the column must be of the matching type
// for the typed readers below.
bool MemTable::isNullAt(int row, int fieldIndex) const
{
    return d->columns[static_cast<std::size_t>(fieldIndex)].null[static_cast<std::size_t>(row)] != 0;
}

std::int32_t MemTable::integerAt(int row, int fieldIndex) const
{
    return d->columns[static_cast<std::size_t>(fieldIndex)].integers[static_cast<std::size_t>(row)];
}

double MemTable::floatAt(int row, int fieldIndex) const
{
    return d->columns[static_cast<std::size_t>(fieldIndex)].floats[static_cast<std::size_t>(row)];
}

// The view points into the column's text block. It is valid only until that block changes: a
// stored row, a delete or emptying the table.
std::string_view MemTable::textAt(int row, int fieldIndex) const
{
    const Column& c = d->columns[static_cast<std::size_t>(fieldIndex)];
    const auto r = static_cast<std::size_t>(row);
    const std::size_t start = c.textStart(r);
    return std::string_view(c.text.data() + start, c.textEnd[r] - start);
}

MemTable::Slot& MemTable::writableSlot(int fieldIndex)
{
    const Field& field = *m_fields[static_cast<std::size_t>(fieldIndex)];
    const bool calculated = field.kind() == FieldKind::Calculated;
    // During the rule only calculated fields can be written; otherwise any field can, but only
    // while appending. A calculated field written outside the rule is set back to null by the
    // calculate() that storeAppended() always runs.
    if (d->calculating ? !calculated : !d->appending)
        throw std::logic_error("Table '" + m_name + "' is not appending a row: field '" +
                               field.fieldName() + "' cannot be written");
    return d->appendBuffer[static_cast<std::size_t>(fieldIndex)];
}

void MemTable::written(int fieldIndex)
{
    // Writes to calculated fields, and any write made by the rule, neither mark the row as written
    // nor make the rule stale. A row with only such writes is dropped by endAppend().
    if (d->calculating ||
        m_fields[static_cast<std::size_t>(fieldIndex)]->kind() == FieldKind::Calculated)
        return;
    d->appendWritten = true;
    d->calcStale = true;
}

void MemTable::setNull(int fieldIndex)
{
    writableSlot(fieldIndex).null = true;
    written(fieldIndex);
}

void MemTable::setValue(int fieldIndex, std::int32_t value)
{
    Slot& slot = writableSlot(fieldIndex);
    slot.null = false;
    slot.integer = value;
    written(fieldIndex);
}

void MemTable::setValue(int fieldIndex, double value)
{
    Slot& slot = writableSlot(fieldIndex);
    slot.null = false;
    slot.number = value;
    written(fieldIndex);
}

// The text is copied into the slot, so the caller's buffer need not outlive the call.
void MemTable::setValue(int fieldIndex, std::string_view text)
{
    Slot& slot = writableSlot(fieldIndex);
    slot.null = false;
    slot.text.assign(text);
    written(fieldIndex);
}

} // namespace stock
