#pragma once

namespace pagehaul {

struct EngineState;
struct Timings;

// Thread body: once a second, ends network calls blocked for the time-out limit
// (logging them and counting each as a failed file); when no engine thread runs
// any more, empties the base address, releases the shared buffers and runs the
// completion step on this thread (not after a stop request, nor without a job).
void watchdog_thread(EngineState& state, const Timings& timings);

}  // namespace pagehaul
