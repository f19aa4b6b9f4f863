#include "ReleaseMemory.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace app {

void releaseFreeMemory()
{
#ifdef __GLIBC__
    // glibc keeps freed blocks in each thread's arena; the store threads leave many there
    // after each refresh.
    malloc_trim(0);
#endif
}

} // namespace app
