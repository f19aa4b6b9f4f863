#pragma once

#include <stock/StockRow.h>
#include <stock/StockTotal.h>

#include <QCollatorSortKey>
#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace refresh {

// For the grid's filter, made off the UI thread: each row's code as the grid shows it and its
// description folded (lower case, no accents), all in one text rather than two strings a row.
class GridKeys {
public:
    void reserve(std::size_t rows) { m_bounds.reserve(2 * rows + 1); }
    void add(const stock::StockRow& row); // the next row's keys
    QStringView code(std::size_t row) const { return part(2 * row); }
    QStringView folded(std::size_t row) const { return part(2 * row + 1); }

private:
    QStringView part(std::size_t i) const
    {
        return QStringView(m_text).sliced(m_bounds[i], m_bounds[i + 1] - m_bounds[i]);
    }
    void appendFolded(std::string_view utf8);

    QString m_text;
    std::vector<qsizetype> m_bounds{0}; // where each part starts, and where the last ends
};

// Everything one refresh produces, handed over whole once it has succeeded.
struct StockResult {
    std::vector<stock::StockRow> rows; // memEstoque, in the refresh's order
    stock::StockTotal totalCusto;      // Label3
    stock::StockTotal totalVenda;      // Label4
    bool branchRead = false;
    std::string branchMissingReason; // why the branch could not be read
    QDateTime refreshedAt;
    std::optional<GridKeys> gridKeys; // when the job was asked for them
};

// Folded for matching: lower case, without accents ("Açaí" -> "acai").
QString foldForSearch(const QString& text);

// The grid's keys for these rows.
GridKeys makeGridKeys(const std::vector<stock::StockRow>& rows);
// A text column's sort keys: Portuguese order, case ignored. Made when the grid is first
// sorted by that column, which a refresh need not wait for.
std::vector<QCollatorSortKey> textSortKeys(const std::vector<stock::StockRow>& rows,
                                           stock::StockColumn column);

} // namespace refresh
