#include "ReleaseMemory.h"

#include <malloc.h>

namespace app {

void releaseFreeMemory()
{
    // The C runtime's heap gives its free blocks back.
    _heapmin();
}

} // namespace app
