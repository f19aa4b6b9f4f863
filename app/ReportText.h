#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace stock {
struct StockRow;
}

namespace app {

// One field of a report line: enclosed in double quotes, inner quotes doubled, when the
// text holds ';', '"', CR or LF; otherwise as it is.
std::string reportField(std::string_view text);

// The report: both totals, an empty line, the grid's titles and one line per row of
// `memEstoque` with the display texts the grid shows, in grid order; or only the rows
// `rows`, in that order.
std::string reportText(const std::vector<stock::StockRow>& memEstoque,
                       const std::string& label3Caption, const std::string& label4Caption,
                       const std::vector<int>* rows = nullptr);

// The same built into `text`, handed to `drain` a block of lines at a time, so a large
// report is never held whole.
void buildReport(std::string& text, const std::function<void(std::string&)>& drain,
                 const std::vector<stock::StockRow>& memEstoque, const std::string& label3Caption,
                 const std::string& label4Caption, const std::vector<int>* rows);

} // namespace app
