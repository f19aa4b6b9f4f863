#include "ThreadSignals.h"

namespace store {

// Windows sends its console's Ctrl+C and close to a thread of their own (StopSignals) and
// has no broken-pipe signal: nothing reaches a store thread.
void keepStopSignalsOffThisThread() {}

} // namespace store
