#include "StockProxyModel.h"

#include "StockTableModel.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

namespace app {

namespace {

constexpr std::string_view kCodeField = "codprod";
constexpr std::string_view kTextField = "descricao";
constexpr std::string_view kCostField = "vlEstPrecoCusuto";
constexpr std::string_view kSaleField = "vlEstPrecoVenda";

double numberOf(const stock::Value& value)
{
    if (const auto* i = std::get_if<std::int32_t>(&value))
        return *i;
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    return std::numeric_limits<double>::quiet_NaN();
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
    dropCaches();
    m_sourceRows = m_source->rowCount();
    orderRows();
    filterRows();
}

void StockProxyModel::buildSearchCache() const
{
    if (m_searchBuilt)
        return;
    stock::MemTable& table = m_source->table();
    const std::size_t rows = std::size_t(m_sourceRows);
    m_codeTexts.assign(rows, QString());
    m_foldedTexts.assign(rows, QString());
    m_costValues.assign(rows, 0.0);
    m_saleValues.assign(rows, 0.0);
    if (rows > 0 && table.active() && table.recordCount() >= m_sourceRows) {
        const stock::Field& code = tableField(table, kCodeField);
        const stock::Field& text = tableField(table, kTextField);
        const stock::Field& cost = tableField(table, kCostField);
        const stock::Field& sale = tableField(table, kSaleField);
        for (std::size_t row = 0; row < rows; ++row) {
            // Only the four values needed: a whole record would copy every text of the row.
            // The code shows as a plain integer, the description as it is.
            const stock::Value codeValue = table.valueAt(int(row), code);
            if (const auto* n = std::get_if<std::int32_t>(&codeValue))
                m_codeTexts[row] = QString::number(*n);
            const stock::Value textValue = table.valueAt(int(row), text);
            if (const auto* t = std::get_if<std::string>(&textValue))
                m_foldedTexts[row] = fold(QString::fromStdString(*t));
            m_costValues[row] = numberOf(table.valueAt(int(row), cost));
            m_saleValues[row] = numberOf(table.valueAt(int(row), sale));
        }
    }
    m_searchBuilt = true;
}

const StockProxyModel::SortKeys& StockProxyModel::sortKeys(int column) const
{
    std::optional<SortKeys>& keys = m_sortKeys.at(std::size_t(column));
    if (keys)
        return *keys;
    keys.emplace();
    stock::MemTable& table = m_source->table();
    const stock::Field& field = m_source->field(column);
    const std::size_t rows = std::size_t(m_sourceRows);
    const bool usable = table.active() && table.recordCount() >= m_sourceRows;
    if (field.isNumeric()) {
        keys->numbers.assign(rows, std::numeric_limits<double>::quiet_NaN());
        for (std::size_t row = 0; usable && row < rows; ++row)
            keys->numbers[row] = numberOf(table.valueAt(int(row), field));
    } else {
        QCollator collator(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // Case does not order products ("batom" beside "Batom", in the refresh's order), and
        // shorter keys sort faster.
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        keys->texts.reserve(rows);
        keys->empty.assign(rows, true);
        for (std::size_t row = 0; row < rows; ++row) {
            QString text;
            if (usable) {
                const stock::Value value = table.valueAt(int(row), field);
                if (const auto* s = std::get_if<std::string>(&value))
                    text = QString::fromStdString(*s);
            }
            keys->empty[row] = text.isEmpty();
            keys->texts.push_back(collator.sortKey(text));
        }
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
