#include "MemTable.h"

#include "NumberFormat.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace stock {

namespace {

const Value kNull{};

// Code -> first row carrying it: open addressing over a flat array, so filling it costs no
// allocation per row and a lookup touches one or two cache lines.
class KeyIndex {
public:
    explicit KeyIndex(int field) : m_field(field) {}
    int field() const { return m_field; }

    void clear()
    {
        if (m_size == 0)
            return;
        std::fill(m_slots.begin(), m_slots.end(), Slot{});
        m_size = 0;
    }

    // An existing entry is an earlier row: it stays.
    void addIfAbsent(std::int32_t key, int row)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        std::size_t i = home(key);
        for (; m_slots[i].row >= 0; i = (i + 1) & m_mask) {
            if (m_slots[i].key == key)
                return;
        }
        m_slots[i] = {key, row};
        ++m_size;
    }

    int find(std::int32_t key) const // -1 when absent
    {
        if (m_size == 0)
            return -1;
        for (std::size_t i = home(key); m_slots[i].row >= 0; i = (i + 1) & m_mask) {
            if (m_slots[i].key == key)
                return m_slots[i].row;
        }
        return -1;
    }

private:
    struct Slot {
        std::int32_t key = 0;
        int row = -1; // -1: free
    };

    std::size_t home(std::int32_t key) const
    {
        // Fibonacci hashing: consecutive codes spread over the table.
        return static_cast<std::size_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key)) * 0x9E3779B97F4A7C15ull) >>
            m_shift);
    }

    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        const std::size_t capacity = std::max<std::size_t>(16, old.size() * 2);
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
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

// `values` is the stored row `row`.
void addToIndex(KeyIndex& index, const Value* values, int row)
{
    if (const auto* key = std::get_if<std::int32_t>(&values[index.field()]))
        index.addIfAbsent(*key, row);
}

} // namespace

struct MemTable::Impl {
    std::size_t width = 0;    // values per row, calculated fields included
    std::vector<Value> cells; // stored rows, one after another, in append order
    Record appendBuffer;      // the row being appended
    Value* buffer = nullptr;  // the active record buffer the fields read and write
    int current = -1;
    bool eof = true;
    bool appending = false;
    bool appendWritten = false; // a data field of the appended row was written
    int currentBeforeAppend = -1;
    bool calculating = false;
    bool calcStale = false; // data written since the rule last ran on the active buffer
    std::vector<int> calculatedFields;
    std::function<void(MemTable&)> onCalcFields;
    std::vector<TableListener*> listeners;
    // Per key field: code -> first row carrying it. Built on the first locate by that
    // field, then kept up to date.
    std::vector<KeyIndex> keyIndexes;

    int rowCount() const { return width == 0 ? 0 : static_cast<int>(cells.size() / width); }
    Value* row(int r) { return cells.data() + static_cast<std::size_t>(r) * width; }
};

MemTable::MemTable(std::string name) : d(std::make_unique<Impl>()), m_name(std::move(name)) {}

MemTable::~MemTable() = default;

namespace {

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

void MemTable::calculate()
{
    d->calcStale = false;
    if (d->calculatedFields.empty() || d->buffer == nullptr)
        return;
    for (const int i : d->calculatedFields)
        d->buffer[i].emplace<std::monostate>();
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
    d->buffer = row < 0 ? nullptr : d->row(row);
    calculate();
}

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

void MemTable::storeAppended()
{
    const int row = d->rowCount();
    for (Value& v : d->appendBuffer)
        d->cells.push_back(std::move(v));
    d->appending = false;
    for (KeyIndex& index : d->keyIndexes)
        addToIndex(index, d->row(row), row);
    d->eof = false;
    makeCurrent(row);
}

// Returns true when rows changed (the pending row was stored).
bool MemTable::endAppend()
{
    if (!d->appending)
        return false;
    if (d->appendWritten) {
        storeAppended();
        return true;
    }
    d->appending = false;
    makeCurrent(d->currentBeforeAppend);
    d->eof = d->current < 0;
    return false;
}

void MemTable::rebuildKeyIndexes()
{
    const int rows = d->rowCount();
    for (KeyIndex& index : d->keyIndexes) {
        index.clear();
        for (int r = 0; r < rows; ++r)
            addToIndex(index, d->row(r), r);
    }
}

void MemTable::open()
{
    if (m_active)
        return;
    d->width = m_fields.size();
    d->calculatedFields.clear();
    for (const auto& field : m_fields) {
        if (field->kind() == FieldKind::Calculated)
            d->calculatedFields.push_back(field->index());
    }
    d->cells.clear();
    d->appending = false;
    d->current = -1;
    d->buffer = nullptr;
    d->eof = true;
    m_active = true;
    tellChanged();
}

void MemTable::reserve(int rows)
{
    if (rows <= 0)
        return;
    d->cells.reserve(static_cast<std::size_t>(rows) * d->width);
    // The stored rows may have moved: the current row's buffer must follow them.
    if (!d->appending && d->current >= 0)
        d->buffer = d->row(d->current);
}

void MemTable::emptyDataSet()
{
    checkActive();
    // A pending row would be stored and removed at once: dropping it is the same.
    d->appending = false;
    d->cells.clear();
    for (KeyIndex& index : d->keyIndexes)
        index.clear();
    d->current = -1;
    d->buffer = nullptr;
    d->eof = true;
    tellChanged();
}

void MemTable::append()
{
    checkActive();
    const bool stored = endAppend();
    d->currentBeforeAppend = d->current;
    d->appendBuffer.resize(d->width);
    for (Value& v : d->appendBuffer)
        v.emplace<std::monostate>();
    d->buffer = d->appendBuffer.data();
    d->current = -1;
    d->appending = true;
    d->appendWritten = false;
    d->calcStale = false;
    d->eof = false;
    if (stored)
        tellChanged();
    tellCurrentChanged();
}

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
    d->appendWritten = false;
    endAppend();
    tellCurrentChanged();
}

void MemTable::takeRows(MemTable& other)
{
    checkActive();
    other.checkActive();
    if (other.d->width != d->width)
        throw std::logic_error("takeRows: tables of different structure");
    other.endAppend();
    d->appending = false;
    d->cells = std::move(other.d->cells);
    other.d->cells.clear();
    other.d->current = -1;
    other.d->buffer = nullptr;
    other.d->eof = true;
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

bool MemTable::locate(std::string_view fieldName, std::string_view keyText)
{
    checkActive();
    if (endAppend())
        tellChanged();
    const Field* field = findField(fieldName);
    if (field == nullptr)
        throw FieldError("Field '" + std::string(fieldName) + "' not found in table '" + m_name +
                         "'");
    if (field->type() != FieldType::Integer || field->kind() != FieldKind::Data)
        throw FieldError("Field '" + field->fieldName() + "' cannot be a key field");
    const std::optional<std::int32_t> key = parseInteger(keyText);
    if (!key)
        throw FieldError("Invalid value for field '" + field->fieldName() + "'");

    auto index = std::find_if(d->keyIndexes.begin(), d->keyIndexes.end(),
                              [&](const KeyIndex& i) { return i.field() == field->index(); });
    if (index == d->keyIndexes.end()) {
        index = d->keyIndexes.insert(index, KeyIndex(field->index()));
        const int rows = d->rowCount();
        for (int r = 0; r < rows; ++r)
            addToIndex(*index, d->row(r), r);
    }
    const int found = index->find(*key);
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
        makeCurrent(d->rowCount() - 1);
        d->eof = d->current < 0;
        tellCurrentChanged();
        return;
    }
    if (d->current < 0)
        return;
    const auto begin = d->cells.begin() + static_cast<std::ptrdiff_t>(d->current * d->width);
    d->cells.erase(begin, begin + static_cast<std::ptrdiff_t>(d->width));
    rebuildKeyIndexes();
    const int rows = d->rowCount();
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
    return d->appending ? -1 : d->current;
}

void MemTable::moveTo(int row)
{
    checkActive();
    const bool stored = endAppend();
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
    if (!m_active || row < 0 || row >= d->rowCount() || &field.table() != this)
        throw std::out_of_range("Table '" + m_name + "' has no row " + std::to_string(row));
    // Read through a buffer on that row, then put the active buffer back.
    struct Restore {
        Impl& d;
        Value* buffer;
        bool calcStale;
        ~Restore()
        {
            d.buffer = buffer;
            d.calcStale = calcStale;
        }
    } restore{*d, d->buffer, d->calcStale};
    d->buffer = d->row(row);
    if (field.kind() == FieldKind::Calculated)
        calculate();
    return field.displayText();
}

Value MemTable::valueAt(int row, const Field& field)
{
    if (!m_active || row < 0 || row >= d->rowCount() || &field.table() != this)
        throw std::out_of_range("Table '" + m_name + "' has no row " + std::to_string(row));
    if (field.kind() != FieldKind::Calculated)
        return d->row(row)[field.index()];
    struct Restore {
        Impl& d;
        Value* buffer;
        bool calcStale;
        ~Restore()
        {
            d.buffer = buffer;
            d.calcStale = calcStale;
        }
    } restore{*d, d->buffer, d->calcStale};
    d->buffer = d->row(row);
    calculate();
    return d->buffer[field.index()];
}

Record MemTable::recordAt(int row)
{
    if (!m_active || row < 0 || row >= d->rowCount())
        throw std::out_of_range("Table '" + m_name + "' has no row " + std::to_string(row));
    struct Restore {
        Impl& d;
        Value* buffer;
        bool calcStale;
        ~Restore()
        {
            d.buffer = buffer;
            d.calcStale = calcStale;
        }
    } restore{*d, d->buffer, d->calcStale};
    d->buffer = d->row(row);
    calculate();
    return Record(d->buffer, d->buffer + d->width);
}

void MemTable::addListener(TableListener* listener)
{
    if (std::find(d->listeners.begin(), d->listeners.end(), listener) == d->listeners.end())
        d->listeners.push_back(listener);
}

void MemTable::removeListener(TableListener* listener)
{
    std::erase(d->listeners, listener);
}

const Value& MemTable::value(int fieldIndex) const
{
    if (!d->buffer)
        return kNull;
    // The rule runs when a calculated value is asked for, not after each of the writes
    // that build a row: the values read are the same, at a seventh of the cost.
    if (d->calcStale && !d->calculating &&
        m_fields[static_cast<std::size_t>(fieldIndex)]->kind() == FieldKind::Calculated)
        const_cast<MemTable*>(this)->calculate();
    return d->buffer[fieldIndex];
}

Value& MemTable::writableSlot(int fieldIndex)
{
    const Field& field = *m_fields[static_cast<std::size_t>(fieldIndex)];
    const bool calculated = field.kind() == FieldKind::Calculated;
    if (d->calculating ? !calculated : !d->appending)
        throw std::logic_error("Table '" + m_name + "' is not appending a row: field '" +
                               field.fieldName() + "' cannot be written");
    return d->buffer[fieldIndex];
}

void MemTable::written(int fieldIndex)
{
    if (d->calculating ||
        m_fields[static_cast<std::size_t>(fieldIndex)]->kind() == FieldKind::Calculated)
        return;
    d->appendWritten = true;
    d->calcStale = true;
}

void MemTable::setValue(int fieldIndex, Value value)
{
    writableSlot(fieldIndex) = std::move(value);
    written(fieldIndex);
}

void MemTable::setValue(int fieldIndex, std::int32_t value)
{
    Value& slot = writableSlot(fieldIndex);
    if (auto* v = std::get_if<std::int32_t>(&slot))
        *v = value;
    else
        slot.emplace<std::int32_t>(value);
    written(fieldIndex);
}

void MemTable::setValue(int fieldIndex, double value)
{
    Value& slot = writableSlot(fieldIndex);
    if (auto* v = std::get_if<double>(&slot))
        *v = value;
    else
        slot.emplace<double>(value);
    written(fieldIndex);
}

void MemTable::setValue(int fieldIndex, std::string_view text)
{
    Value& slot = writableSlot(fieldIndex);
    if (auto* v = std::get_if<std::string>(&slot))
        v->assign(text);
    else
        slot.emplace<std::string>(text);
    written(fieldIndex);
}

} // namespace stock
