/*
 * Judges calls by their busy-since stamps, in seconds, where 0 means no call is timed. A pass goes
 * through the worker slots, then the page, and clears the stamp of each call it ends, so the next
 * pass does not report that call again. The classic check polls threads instead and reads no
 * stamps.
 */
#include "engine/watchdog.h"

#include "base/format.h"
#include "engine/engine_texts.h"
#include "engine/owner.h"
#include "engine/thread_control.h"
#include "engine/timings.h"

namespace pagehaul {

namespace {

constexpr char kTimeoutReason[] = "timed out: no answer for the network time-out";

// The limit itself counts as timed out: with limit 60, a call stamped 1000 ends at 1060, not at
// 1059.
bool timed_out(int64_t busy_since, int64_t now, int limit) {
  // A clock set back (now before busy_since) never times a call out.
  return busy_since > 0 && now - busy_since >= limit;
}

}  // namespace

bool classic_anything_runs(const EngineState& state, const PageWork& page, const Timings& timings) {
  if (thread_poll(state, &page) != RunningThread::kNone) return true;
  for (Millis wait : {timings.watchdog_repoll_1, timings.watchdog_repoll_2, timings.watchdog_repoll_3}) {
    // A stop during the sleep answers false without another poll, so false does not prove that the
    // threads have ended.
    if (current_stop_token().sleep_for(wait)) return false;
    if (thread_poll(state, &page) != RunningThread::kNone) return true;
  }
  return false;
}

void end_timed_out_calls(EngineState& state, PageWork& page, const Timings& timings, Owner& owner) {
  const int limit = timings.network_timeout_seconds;
  int count = state.settings.thread_count;
  // A count outside the slot array falls back to checking every slot, which keeps the index in
  // range.
  if (count < 1 || count > kWorkerSlotCount) count = kWorkerSlotCount;
  for (int i = 0; i < count; ++i) {
    WorkerSlot& slot = state.slots[i];
    if (!timed_out(slot.busy_since.load(), now_seconds(), limit)) continue;
    owner.log(format(kTimeoutLine, slot.address.c_str()), kDownloadLog);
    owner.file_failed({slot.address.str(), FailReason::kTimeout, kTimeoutReason, 0, false});
    slot.thread.request_stop();
    slot.busy_since.store(0);
  }
  if (timed_out(page.page_busy_since.load(), now_seconds(), limit)) {
    owner.log(format(kTimeoutLine, page.job.address.c_str()), kDownloadLog);
    owner.file_failed({page.job.address, FailReason::kTimeout, kTimeoutReason, 0, true});
    page.page_thread.request_stop();
    page.page_busy_since.store(0);
  }
}

}  // namespace pagehaul
