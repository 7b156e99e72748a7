#pragma once
// The watchdog: ends network calls that have waited longer than the network
// time-out, and nothing else. The session's driver thread calls it once a
// watchdog period while it waits for a page's work (see docs/threads.md).
#include "engine/crawl_state.h"
#include "engine/page_work.h"

namespace pagehaul {

class Owner;

// Ends each worker's and the page's network call that has had no bytes for the
// network time-out: logged, reported to the owner as a time-out, and its thread
// asked to stop. Driver thread.
void end_timed_out_calls(EngineState& state, PageWork& page, const Timings& timings, Owner& owner);

// Classic timing's look at the page's threads: whether one still runs, made sure
// of by three re-polls that cover the hand-over between one engine thread ending
// and the next being created. The re-polls sleep on the caller's stop token.
bool classic_anything_runs(const EngineState& state, const PageWork& page, const Timings& timings);

}  // namespace pagehaul
