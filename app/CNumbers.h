#pragma once

#include <memory>

namespace app {

// The C library's number conversions of this thread in the C locale for the scope:
// libxlsxwriter writes numbers with printf, and a workbook wants "3.1" whatever LC_NUMERIC
// the process has ("3,1" is no number to a spreadsheet).
class CNumbers {
public:
    CNumbers();
    ~CNumbers();
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    struct Previous;
    std::unique_ptr<Previous> d;
};

} // namespace app
