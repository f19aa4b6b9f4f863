#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace app {

// A workbook that did not read back whole; the message says what was wrong, in Portuguese.
class WorkbookCheckError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a written workbook (the zip's bytes) back: every part inflates to the size and CRC
// its directory gives, every part ends with the end tag of the element it opens, and the
// part `sheetPart` holds `sheetRows` rows. libxlsxwriter writes each part through a
// temporary file without checking those writes, so a full disk or a file size limit would
// otherwise leave a workbook cut short without a word. Throws WorkbookCheckError.
void checkWorkbook(const unsigned char* data, std::size_t size, const std::string& sheetPart,
                   long long sheetRows);

} // namespace app
