#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace stock {
struct StockRow;
}

namespace app {

struct ExportRows;

// One field of a report line: enclosed in double quotes, inner quotes doubled, when the
// text holds ';', '"', CR or LF; otherwise as it is.
std::string reportField(std::string_view text);

// The report: both totals of its rows (the refresh's rule), the note that the branch is
// missing when it is, an empty line, the grid's titles and one line per row of `memEstoque`
// with the display texts the grid shows, in grid order; or only the rows of `what`, in that
// order. A text cell goes as csvText makes it.
std::string reportText(const std::vector<stock::StockRow>& memEstoque, const ExportRows& what);
std::string reportText(const std::vector<stock::StockRow>& memEstoque);

// The same built into `text`, handed to `drain` a block of lines at a time, so a large
// report is never held whole.
void buildReport(std::string& text, const std::function<void(std::string&)>& drain,
                 const std::vector<stock::StockRow>& memEstoque, const ExportRows& what);

} // namespace app
