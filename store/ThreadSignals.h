#pragma once

namespace store {

// The process's stop signals (the report ends on them) and broken pipes belong to the main
// thread; on a store thread they would only break a read off with a misleading error.
void keepStopSignalsOffThisThread();

} // namespace store
