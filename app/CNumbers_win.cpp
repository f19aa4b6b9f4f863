#include "CNumbers.h"

#include <clocale>
#include <string>

#include <locale.h>

namespace app {

// The C runtime's locale becomes this thread's own for the scope, so other threads keep
// theirs.
struct CNumbers::Previous {
    int config = -1;
    std::string numeric;
};

CNumbers::CNumbers() : d(std::make_unique<Previous>())
{
    d->config = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    if (const char* numeric = std::setlocale(LC_NUMERIC, nullptr))
        d->numeric = numeric;
    std::setlocale(LC_NUMERIC, "C");
}

CNumbers::~CNumbers()
{
    if (!d->numeric.empty())
        std::setlocale(LC_NUMERIC, d->numeric.c_str());
    if (d->config != -1)
        _configthreadlocale(d->config);
}

} // namespace app
