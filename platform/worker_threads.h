// A few threads running one piece of work side by side, for work that spreads over the cores.
#pragma once

#include <functional>

namespace platform {

// The number of processors online (at least 1).
unsigned OnlineCores();

// Runs `work` on `count` threads at once, the calling thread being one of them, and returns when
// every run has returned. A thread that cannot be started is left out, so `work` runs at least
// once, on the caller's thread.
void RunOnThreads(unsigned count, const std::function<void()>& work);

}  // namespace platform
