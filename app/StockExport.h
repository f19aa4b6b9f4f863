#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <stock/StockTotal.h>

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

// The two totals the file carries.
struct ExportTotals {
    stock::StockTotal cost;
    stock::StockTotal sale;
};

// Writes the grid's columns of `memEstoque`'s rows `rows` (every row, in order, when null)
// to `path`:
// CSV in the report's format, or an XLSX workbook (sheet "Estoque": totals on top, bold
// titles, frozen title row, numbers as numbers with the grid's formats). The file is
// written beside its name first and renamed when complete, so nothing half-written is
// left under the name. Throws ExportError.
void writeExport(const std::string& path, const std::vector<stock::StockRow>& memEstoque,
                 const std::vector<int>* rows, const ExportTotals& totals);

} // namespace app
