#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace stock {
class MemTable;
}

namespace app {

struct ExportRows;

// One field of a report line: enclosed in double quotes, inner quotes doubled, when the
// text holds ';', '"', CR or LF; otherwise as it is.
std::string reportField(std::string_view text);

// The report: both totals of its rows (the refresh's rule), the note that the branch is
// missing when it is, an empty line, the grid's titles and one line per row of `memEstoque`
// with the display texts the grid shows, in grid order; or only the table rows of `what`, in
// that order. A text cell goes as csvText makes it.
std::string reportText(stock::MemTable& memEstoque, const ExportRows& what);
std::string reportText(stock::MemTable& memEstoque);

// --report: one refresh exactly as the "Atualizar" button runs it, with the settings
// file at `settingsPath`. On success the report goes to `out` and the result is 0; an
// error that ends the refresh writes the error box's text to `err`, nothing to `out`,
// and gives 1, or 2 when it is the settings file's. The branch warning goes to `err` and
// the run goes on. With an `outputPath`, the report goes to that file instead, as CSV or
// XLSX by its extension; a failed write gives 1.
int runReport(const std::string& settingsPath, std::ostream& out, std::ostream& err,
              const std::string& outputPath = {});

} // namespace app
