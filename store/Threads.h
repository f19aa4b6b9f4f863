#pragma once

#include <functional>

namespace store {

// The process's stop signals (the report ends on them) and broken pipes belong to the main
// thread; on a store thread they would only break a read off with a misleading error.
void keepStopSignalsOffThisThread();

// Runs `work` on a thread of its own that ends by itself and that nobody waits for: a name
// lookup, which a cancel leaves behind.
void runDetached(std::function<void()> work);

} // namespace store
