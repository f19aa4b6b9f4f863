/*
 * Switches this thread's number formatting to the C locale for the object's lifetime, leaving the
 * other locale categories as the process has them, and switches back in the destructor.
 */
#include "CNumbers.h"

#include <locale.h>

namespace app {

struct CNumbers::Previous {
    locale_t c = locale_t(0);
    locale_t previous = locale_t(0);
};

CNumbers::CNumbers() : d(std::make_unique<Previous>())
{
    if (const locale_t current = duplocale(LC_GLOBAL_LOCALE)) {
        // On success newlocale takes over `current`, so it is freed by hand only when this fails;
        // with no locale made, nothing changes and the destructor does nothing.
        d->c = newlocale(LC_NUMERIC_MASK, "C", current);
        if (!d->c)
            freelocale(current);
    }
    if (d->c)
        d->previous = uselocale(d->c);
}

CNumbers::~CNumbers()
{
    if (d->c) {
        uselocale(d->previous);
        freelocale(d->c);
    }
}

} // namespace app
