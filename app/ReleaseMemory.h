#pragma once

namespace app {

// Hands the memory the allocator holds free back to the system: after a new result has
// replaced the old one, the old one's room would otherwise stay with the process. Does
// nothing where the C library offers no way to.
void releaseFreeMemory();

} // namespace app
