#pragma once

#include <stock/StockRow.h>
#include <stock/StockTotal.h>

#include <QCollatorSortKey>
#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace refresh {

// For the grid's filter, one entry per row, made off the UI thread.
struct GridKeys {
    std::vector<QString> codeTexts;   // the code as the grid shows it
    std::vector<QString> foldedTexts; // the description folded: lower case, no accents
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

// The grid's keys for these rows; or for one more row, as it arrives.
GridKeys makeGridKeys(const std::vector<stock::StockRow>& rows);
void addGridKeys(GridKeys& keys, const stock::StockRow& row);
// A text column's sort keys: Portuguese order, case ignored. Made when the grid is first
// sorted by that column, which a refresh need not wait for.
std::vector<QCollatorSortKey> textSortKeys(const std::vector<stock::StockRow>& rows,
                                           stock::StockColumn column);

} // namespace refresh
