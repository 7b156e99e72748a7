#pragma once
#include <cstdint>

namespace pagehaul {

struct Context;

// Thread body: once a second, ends network calls blocked for the time-out limit
// (logging them and counting each as a failed file); when no engine thread runs
// any more, empties the base address, releases the shared buffers and runs the
// completion step on this thread. 1 after the completion step, 0 without a job.
int32_t watchdog_thread(Context& ctx);

}  // namespace pagehaul
