#pragma once

#include <iosfwd>
#include <string>

namespace app {

// --report: one refresh exactly as the "Atualizar" button runs it, with the settings
// file at `settingsPath`. On success the report goes to `out` and the result is 0; an
// error that ends the refresh writes the error box's text to `err`, nothing to `out`,
// and gives 1, or 2 when it is the settings file's. The branch warning goes to `err` and
// the run goes on. With an `outputPath`, the report goes to that file instead, as CSV or
// XLSX by its extension; a failed write gives 1.
int runReport(const std::string& settingsPath, std::ostream& out, std::ostream& err,
              const std::string& outputPath = {});

} // namespace app
