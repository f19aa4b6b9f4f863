#pragma once

#include <stock/StockTotal.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace stock {
struct StockRow;
}

namespace app {

// A file that could not be written; the message names it.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ExportFormat { Csv, Xlsx };

// By the file's extension, in any case: ".csv" or ".xlsx"; anything else has none.
std::optional<ExportFormat> exportFormatFor(std::string_view path);

// The rows an export holds, and whether the branch was left out of them.
struct ExportRows {
    const std::vector<int>* rows = nullptr; // memEstoque's rows in order; every row when null
    bool branchMissing = false;
};

// Both totals of the rows an export holds, by the refresh's rule (positive row values,
// ten-thousandths): whatever was deleted or filtered away is not in them. Throws when too
// large to count, as the refresh does.
struct ExportTotals {
    stock::StockTotal cost;
    stock::StockTotal sale;
};
ExportTotals exportTotals(const std::vector<stock::StockRow>& memEstoque,
                          const std::vector<int>* rows);

// A text cell as every export writes it: the control characters other than tab, CR and LF
// as their Unicode pictures (U+2400 + code, DEL as U+2421), so a NUL neither ends the cell
// nor goes raw into a file.
std::string visibleText(std::string_view text);
// The same for a CSV or a copied table, behind a "'" when it begins with =, +, -, @, a tab
// or a CR, which a spreadsheet would take for a formula.
std::string csvText(std::string_view text);
// True when csvText leaves `text` as it is, as it does for most.
bool plainCsvText(std::string_view text);

// Writes the grid's columns for `what` to `path`: CSV in the report's format, or an XLSX
// workbook (sheet "Estoque": totals on top, bold titles, frozen title row, numbers as
// numbers with the grid's formats). The file is replaced whole or not at all, with the
// permissions a new file gets (the umask), or those of the file it replaces; a workbook is
// read back before it replaces anything. Throws ExportError.
void writeExport(const std::string& path, const std::vector<stock::StockRow>& memEstoque,
                 const ExportRows& what);

} // namespace app
