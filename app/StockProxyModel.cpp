#include "StockProxyModel.h"

#include "StockTableModel.h"

#include <QCollator>
#include <QLocale>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>
#include <string>

namespace app {

namespace {

constexpr std::string_view kCodeField = "codprod";
constexpr std::string_view kTextField = "descricao";
constexpr std::string_view kCostField = "vlEstPrecoCusuto";
constexpr std::string_view kSaleField = "vlEstPrecoVenda";

// A number field's stored value as a double; NaN for null.
double numberAt(const stock::MemTable& table, int row, const stock::Field& field)
{
    const int index = field.index();
    if (table.isNullAt(row, index))
        return std::numeric_limits<double>::quiet_NaN();
    return field.type() == stock::FieldType::Integer ? table.integerAt(row, index)
                                                     : table.floatAt(row, index);
}

const stock::Field& tableField(stock::MemTable& table, std::string_view name)
{
    const stock::Field* field = table.findField(name);
    if (!field)
        throw std::logic_error("memEstoque has no field " + std::string(name));
    return *field;
}

} // namespace

StockProxyModel::StockProxyModel(StockTableModel* source, QObject* parent)
    : QAbstractProxyModel(parent), m_source(source)
{
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        sourceReset();
        endResetModel();
        emit shownRowsChanged();
    });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &StockProxyModel::sourceRowsAboutToBeRemoved);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &StockProxyModel::sourceRowsRemoved);
    // Rows are never added one by one (a new result is a reset); should it happen, start over.
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] {
        beginResetModel();
        sourceReset();
        endResetModel();
        emit shownRowsChanged();
    });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&) {
                if (!m_rows.empty())
                    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            });
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    sourceReset();
}

StockProxyModel::~StockProxyModel()
{
    stopPreparing();
}

namespace {

QString foldSlowly(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded += c;
    }
    return folded.toCaseFolded();
}

// Latin letters, folded one by one once: most descriptions never need the slow path.
constexpr char16_t kTableEnd = 0x250;
const std::array<QString, kTableEnd>& latinFolds()
{
    static const std::array<QString, kTableEnd> table = [] {
        std::array<QString, kTableEnd> t;
        for (char16_t c = 0; c < kTableEnd; ++c)
            t[c] = foldSlowly(QString(QChar(c)));
        return t;
    }();
    return table;
}

} // namespace

QString StockProxyModel::fold(const QString& text)
{
    const auto& table = latinFolds();
    QString folded;
    folded.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= kTableEnd)
            return foldSlowly(text);
        if (c.unicode() < 0x80) {
            folded += c.toLower();
            continue;
        }
        folded += table[c.unicode()];
    }
    return folded;
}

void StockProxyModel::setFilterText(const QString& text)
{
    const QString needle = fold(text.trimmed());
    m_filterText = text;
    if (needle == m_needle)
        return;
    // A text that holds the previous one can only narrow what is shown: look at those rows.
    const bool narrowing = !m_needle.isEmpty() && needle.contains(m_needle);
    m_needle = needle;
    beginResetModel();
    if (narrowing)
        narrowRows();
    else
        filterRows();
    endResetModel();
    emit shownRowsChanged();
}

void StockProxyModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        column = -1;
    if (column == m_sortColumn && (column < 0 || order == m_sortOrder))
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    beginResetModel();
    orderRows();
    filterRows();
    endResetModel();
    emit shownRowsChanged();
}

int StockProxyModel::tableRow(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)] : -1;
}

int StockProxyModel::gridRow(int tableRow) const
{
    return tableRow >= 0 && tableRow < int(m_gridRow.size()) ? m_gridRow[std::size_t(tableRow)]
                                                             : -1;
}

int StockProxyModel::totalRows() const
{
    return m_sourceRows;
}

stock::StockTotal StockProxyModel::shownCostTotal() const
{
    buildSearchCache();
    stock::StockTotal total;
    for (const int row : m_rows)
        total.add(m_costValues[std::size_t(row)]);
    return total;
}

stock::StockTotal StockProxyModel::shownSaleTotal() const
{
    buildSearchCache();
    stock::StockTotal total;
    for (const int row : m_rows)
        total.add(m_saleValues[std::size_t(row)]);
    return total;
}

void StockProxyModel::dropCaches()
{
    m_searchBuilt = false;
    m_codeTexts.clear();
    m_foldedTexts.clear();
    m_costValues.clear();
    m_saleValues.clear();
    m_sortKeys.assign(std::size_t(columnCount()), std::nullopt);
    m_ascending.assign(std::size_t(columnCount()), std::nullopt);
}

void StockProxyModel::sourceReset()
{
    stopPreparing();
    dropCaches();
    m_sourceRows = m_source->rowCount();
    orderRows();
    filterRows();
    startPreparing();
}

// A text column's values, copied out of the table: one block of text and where each row's
// ends.
struct StockProxyModel::TextColumn {
    int column = -1; // in the grid
    std::string text;
    std::vector<std::uint32_t> ends;
    std::vector<bool> null;

    int rows() const { return int(ends.size()); }
    QString at(int row) const
    {
        const std::size_t end = ends[std::size_t(row)];
        const std::size_t start = row == 0 ? 0 : ends[std::size_t(row) - 1];
        return QString::fromUtf8(text.data() + start, qsizetype(end - start));
    }
};

// What the search texts and sort keys are made from, copied on the UI thread, so they can be
// made on another while the table goes on changing.
struct StockProxyModel::Snapshot {
    std::vector<std::int32_t> codes;
    std::vector<bool> codeNull;
    TextColumn descriptions;
    std::vector<double> cost;
    std::vector<double> sale;
    std::vector<TextColumn> sortTexts; // the text columns of the grid
};

struct StockProxyModel::Prepared {
    std::vector<QString> codeTexts;
    std::vector<QString> foldedTexts;
    std::vector<double> costValues;
    std::vector<double> saleValues;
    std::vector<std::pair<int, SortKeys>> textKeys; // by grid column
};

struct StockProxyModel::Preparation {
    std::uint64_t id = 0;
    std::atomic<bool> stop{false};
    Prepared made; // the worker's until it is joined
    std::thread worker;
};

StockProxyModel::TextColumn StockProxyModel::readTexts(const stock::MemTable& table,
                                                       int fieldIndex, int rows)
{
    TextColumn texts;
    texts.ends.reserve(std::size_t(rows));
    texts.null.assign(std::size_t(rows), false);
    std::size_t size = 0;
    for (int row = 0; row < rows; ++row)
        size += table.textAt(row, fieldIndex).size();
    texts.text.reserve(size);
    for (int row = 0; row < rows; ++row) {
        if (table.isNullAt(row, fieldIndex))
            texts.null[std::size_t(row)] = true;
        else
            texts.text += table.textAt(row, fieldIndex);
        texts.ends.push_back(std::uint32_t(texts.text.size()));
    }
    return texts;
}

namespace {

bool stopped(const std::atomic<bool>* stop, int row)
{
    return stop && row % 1024 == 0 && stop->load(std::memory_order_relaxed);
}

} // namespace

StockProxyModel::Snapshot StockProxyModel::snapshot(bool withSortTexts) const
{
    Snapshot s;
    stock::MemTable& table = m_source->table();
    const int rows = m_sourceRows;
    if (rows == 0 || !table.active() || table.recordCount() < rows)
        return s;
    const stock::Field& code = tableField(table, kCodeField);
    const stock::Field& cost = tableField(table, kCostField);
    const stock::Field& sale = tableField(table, kSaleField);
    s.codes.resize(std::size_t(rows));
    s.codeNull.resize(std::size_t(rows));
    s.cost.resize(std::size_t(rows));
    s.sale.resize(std::size_t(rows));
    if (code.type() != stock::FieldType::Integer || !cost.isNumeric() || !sale.isNumeric())
        throw std::logic_error("memEstoque's code, cost or sale field has another type");
    // Straight from the stored columns: this runs on the UI thread for every row of a result.
    for (int row = 0; row < rows; ++row) {
        const std::size_t r = std::size_t(row);
        s.codeNull[r] = table.isNullAt(row, code.index());
        s.codes[r] = s.codeNull[r] ? 0 : table.integerAt(row, code.index());
        s.cost[r] = numberAt(table, row, cost);
        s.sale[r] = numberAt(table, row, sale);
    }
    s.descriptions = readTexts(table, tableField(table, kTextField).index(), rows);
    for (int column = 0; withSortTexts && column < columnCount(); ++column) {
        const stock::Field& field = m_source->field(column);
        if (field.isNumeric() || m_sortKeys[std::size_t(column)])
            continue;
        s.sortTexts.push_back(readTexts(table, field.index(), rows));
        s.sortTexts.back().column = column;
    }
    return s;
}

void StockProxyModel::makeSearch(const Snapshot& s, Prepared& made,
                                 const std::atomic<bool>* stop)
{
    const std::size_t rows = s.codes.size();
    made.codeTexts.assign(rows, QString());
    made.foldedTexts.assign(rows, QString());
    made.costValues = s.cost;
    made.saleValues = s.sale;
    for (std::size_t row = 0; row < rows; ++row) {
        if (stopped(stop, int(row)))
            return;
        // The code shows as a plain integer, the description as it is.
        if (!s.codeNull[row])
            made.codeTexts[row] = QString::number(s.codes[row]);
        if (!s.descriptions.null[row])
            made.foldedTexts[row] = fold(s.descriptions.at(int(row)));
    }
}

StockProxyModel::SortKeys StockProxyModel::makeTextKeys(const TextColumn& texts,
                                                        const std::atomic<bool>* stop)
{
    SortKeys keys;
    QCollator collator(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Case does not order products ("batom" beside "Batom", in the refresh's order), and
    // shorter keys sort faster.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const int rows = texts.rows();
    keys.texts.reserve(std::size_t(rows));
    keys.empty.assign(std::size_t(rows), true);
    for (int row = 0; row < rows; ++row) {
        if (stopped(stop, row))
            return keys;
        const QString text = texts.null[std::size_t(row)] ? QString() : texts.at(row);
        keys.empty[std::size_t(row)] = text.isEmpty();
        keys.texts.push_back(collator.sortKey(text));
    }
    return keys;
}

void StockProxyModel::startPreparing()
{
    stopPreparing();
    Snapshot s = snapshot(true);
    if (s.codes.empty())
        return;
    auto preparation = std::make_unique<Preparation>();
    Preparation* p = preparation.get();
    p->id = ++m_lastPreparation;
    p->worker = std::thread([this, p, s = std::move(s)] {
        makeSearch(s, p->made, &p->stop);
        for (const TextColumn& texts : s.sortTexts) {
            if (p->stop.load())
                return;
            p->made.textKeys.emplace_back(texts.column, makeTextKeys(texts, &p->stop));
        }
        if (p->stop.load())
            return;
        // The UI thread keeps what was made when it next runs its events, unless it needed
        // it sooner or this preparation was given up meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, id = p->id] {
                if (m_preparation && m_preparation->id == id)
                    collectPrepared();
            },
            Qt::QueuedConnection);
    });
    m_preparation = std::move(preparation);
}

void StockProxyModel::stopPreparing() const
{
    if (!m_preparation)
        return;
    m_preparation->stop = true;
    m_preparation->worker.join();
    m_preparation.reset();
}

void StockProxyModel::collectPrepared() const
{
    if (!m_preparation)
        return;
    m_preparation->worker.join();
    const std::unique_ptr<Preparation> p = std::move(m_preparation);
    Prepared& made = p->made;
    if (!m_searchBuilt)
        keepSearch(made);
    for (auto& [column, keys] : made.textKeys) {
        if (!m_sortKeys[std::size_t(column)])
            m_sortKeys[std::size_t(column)] = std::move(keys);
    }
}

void StockProxyModel::buildSearchCache() const
{
    if (m_searchBuilt)
        return;
    collectPrepared();
    if (m_searchBuilt)
        return;
    Prepared made;
    makeSearch(snapshot(false), made, nullptr);
    keepSearch(made);
}

void StockProxyModel::keepSearch(Prepared& made) const
{
    const std::size_t rows = std::size_t(m_sourceRows);
    m_codeTexts = std::move(made.codeTexts);
    m_foldedTexts = std::move(made.foldedTexts);
    m_costValues = std::move(made.costValues);
    m_saleValues = std::move(made.saleValues);
    // A table that cannot be read shows no texts and no values.
    m_codeTexts.resize(rows);
    m_foldedTexts.resize(rows);
    m_costValues.resize(rows, 0.0);
    m_saleValues.resize(rows, 0.0);
    m_searchBuilt = true;
}

const StockProxyModel::SortKeys& StockProxyModel::sortKeys(int column) const
{
    std::optional<SortKeys>& keys = m_sortKeys.at(std::size_t(column));
    if (keys)
        return *keys;
    collectPrepared();
    if (keys)
        return *keys;
    stock::MemTable& table = m_source->table();
    const stock::Field& field = m_source->field(column);
    const std::size_t rows = std::size_t(m_sourceRows);
    const bool usable = table.active() && table.recordCount() >= m_sourceRows;
    if (field.isNumeric()) {
        keys.emplace();
        keys->numbers.assign(rows, std::numeric_limits<double>::quiet_NaN());
        for (std::size_t row = 0; usable && row < rows; ++row)
            keys->numbers[row] = numberAt(table, int(row), field);
    } else {
        TextColumn texts;
        if (usable) {
            texts = readTexts(table, field.index(), m_sourceRows);
        } else {
            texts.ends.assign(rows, 0);
            texts.null.assign(rows, true);
        }
        keys = makeTextKeys(texts, nullptr);
    }
    return *keys;
}

bool StockProxyModel::isEmpty(const SortKeys& keys, int row)
{
    const std::size_t r = std::size_t(row);
    return keys.numbers.empty() ? bool(keys.empty[r]) : std::isnan(keys.numbers[r]);
}

const std::vector<int>& StockProxyModel::ascendingOrder(int column) const
{
    std::optional<std::vector<int>>& order = m_ascending.at(std::size_t(column));
    if (order)
        return *order;
    order.emplace(std::size_t(m_sourceRows));
    std::iota(order->begin(), order->end(), 0);
    const SortKeys& keys = sortKeys(column);
    // Empty values last; stable, so ties keep the refresh's order.
    if (!keys.numbers.empty()) {
        const std::vector<double>& n = keys.numbers;
        std::stable_sort(order->begin(), order->end(), [&](int a, int b) {
            const double x = n[std::size_t(a)];
            const double y = n[std::size_t(b)];
            if (std::isnan(x) || std::isnan(y))
                return !std::isnan(x) && std::isnan(y);
            return x < y;
        });
    } else {
        std::stable_sort(order->begin(), order->end(), [&](int a, int b) {
            const bool ea = keys.empty[std::size_t(a)];
            const bool eb = keys.empty[std::size_t(b)];
            if (ea || eb)
                return !ea && eb;
            return keys.texts[std::size_t(a)].compare(keys.texts[std::size_t(b)]) < 0;
        });
    }
    return *order;
}

void StockProxyModel::orderRows()
{
    if (m_sortColumn < 0 || m_sourceRows == 0) {
        m_order.resize(std::size_t(m_sourceRows));
        std::iota(m_order.begin(), m_order.end(), 0);
        return;
    }
    const std::vector<int>& ascending = ascendingOrder(m_sortColumn);
    if (m_sortOrder == Qt::AscendingOrder) {
        m_order = ascending;
        return;
    }
    // Descending from the ascending order in one pass: its runs of equal values in reverse,
    // each run in the refresh's order, the empty values still last.
    const SortKeys& keys = sortKeys(m_sortColumn);
    const auto equal = [&](int a, int b) {
        if (!keys.numbers.empty())
            return keys.numbers[std::size_t(a)] == keys.numbers[std::size_t(b)];
        return keys.texts[std::size_t(a)].compare(keys.texts[std::size_t(b)]) == 0;
    };
    const auto firstEmpty = std::find_if(ascending.begin(), ascending.end(),
                                         [&](int row) { return isEmpty(keys, row); });
    m_order.clear();
    m_order.reserve(ascending.size());
    auto end = firstEmpty;
    while (end != ascending.begin()) {
        auto begin = end - 1;
        while (begin != ascending.begin() && equal(*(begin - 1), *begin))
            --begin;
        m_order.insert(m_order.end(), begin, end);
        end = begin;
    }
    m_order.insert(m_order.end(), firstEmpty, ascending.end());
}

bool StockProxyModel::matches(int row) const
{
    const std::size_t r = std::size_t(row);
    return m_codeTexts[r].contains(m_needle) || m_foldedTexts[r].contains(m_needle);
}

void StockProxyModel::filterRows()
{
    m_gridRow.assign(std::size_t(m_sourceRows), -1);
    if (m_needle.isEmpty()) {
        m_rows = m_order;
    } else {
        buildSearchCache();
        m_rows.clear();
        for (const int row : m_order) {
            if (matches(row))
                m_rows.push_back(row);
        }
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_gridRow[std::size_t(m_rows[i])] = int(i);
}

void StockProxyModel::narrowRows()
{
    for (const int row : m_rows)
        m_gridRow[std::size_t(row)] = -1;
    std::erase_if(m_rows, [this](int row) { return !matches(row); });
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_gridRow[std::size_t(m_rows[i])] = int(i);
}

void StockProxyModel::sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    int low = std::numeric_limits<int>::max();
    int high = -1;
    int shown = 0;
    for (int row = first; row <= last; ++row) {
        if (const int g = gridRow(row); g >= 0) {
            low = std::min(low, g);
            high = std::max(high, g);
            ++shown;
        }
    }
    m_removal = Removal::None;
    if (shown == 0) {
        m_removal = Removal::Hidden;
    } else if (high - low + 1 == shown) {
        m_removal = Removal::Rows;
        beginRemoveRows({}, low, high);
    } else {
        m_removal = Removal::Reset;
        beginResetModel();
    }
}

void StockProxyModel::sourceRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    // A preparation under way read the rows as they were: start it again once they are gone.
    const bool wasPreparing = m_preparation != nullptr;
    stopPreparing();
    const auto eraseRange = [&](auto& v) {
        if (v.size() >= std::size_t(last + 1))
            v.erase(v.begin() + first, v.begin() + last + 1);
    };
    if (m_searchBuilt) {
        eraseRange(m_codeTexts);
        eraseRange(m_foldedTexts);
        eraseRange(m_costValues);
        eraseRange(m_saleValues);
    }
    // The sorted orders are built again when next asked for.
    m_ascending.assign(m_ascending.size(), std::nullopt);
    for (std::optional<SortKeys>& keys : m_sortKeys) {
        if (!keys)
            continue;
        eraseRange(keys->numbers);
        eraseRange(keys->texts);
        eraseRange(keys->empty);
    }
    const auto renumber = [&](std::vector<int>& rows) {
        std::erase_if(rows, [&](int r) { return r >= first && r <= last; });
        for (int& r : rows) {
            if (r > last)
                r -= count;
        }
    };
    m_sourceRows -= count;
    renumber(m_order);
    renumber(m_rows);
    m_gridRow.assign(std::size_t(m_sourceRows), -1);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_gridRow[std::size_t(m_rows[i])] = int(i);
    switch (std::exchange(m_removal, Removal::None)) {
    case Removal::Rows:
        endRemoveRows();
        break;
    case Removal::Reset:
        endResetModel();
        break;
    default:
        break;
    }
    if (wasPreparing)
        startPreparing();
    emit shownRowsChanged();
}

QModelIndex StockProxyModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex StockProxyModel::parent(const QModelIndex&) const
{
    return {};
}

int StockProxyModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StockProxyModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_source->columnCount();
}

QModelIndex StockProxyModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this)
        return {};
    return m_source->index(tableRow(proxyIndex.row()), proxyIndex.column());
}

QModelIndex StockProxyModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    return index(gridRow(sourceIndex.row()), sourceIndex.column());
}

QVariant StockProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    return m_source->headerData(section, orientation, role);
}

} // namespace app
