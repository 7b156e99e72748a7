#include "engine/watchdog.h"

#include "base/format.h"
#include "engine/crawl_state.h"
#include "engine/engine_texts.h"
#include "engine/owner.h"
#include "engine/page_plan.h"
#include "engine/thread_control.h"
#include "engine/timings.h"

namespace pagehaul {

namespace {

bool stopped() { return current_stop_token().stop_requested(); }

constexpr char kTimeoutReason[] = "timed out: no answer for the network time-out";

// Classic timing: the poll, made sure of by three re-polls that cover the
// hand-over between one engine thread ending and the next being created.
bool anything_runs(EngineState& state, const Timings& timings) {
  if (thread_poll(state) != RunningThread::kNone) return true;
  for (Millis wait : {timings.watchdog_repoll_1, timings.watchdog_repoll_2, timings.watchdog_repoll_3}) {
    if (current_stop_token().sleep_for(wait)) return false;
    if (thread_poll(state) != RunningThread::kNone) return true;
  }
  return false;
}

bool timed_out(int64_t busy_since, int64_t now, int limit) {
  // A clock set back (now before busy_since) never times a call out.
  return busy_since > 0 && now - busy_since >= limit;
}

void end_timed_out_calls(EngineState& state, const Timings& timings, Owner& owner) {
  const int limit = timings.network_timeout_seconds;
  int count = state.settings.thread_count;
  if (count < 1 || count > kWorkerSlotCount) count = kWorkerSlotCount;
  for (int i = 0; i < count; ++i) {
    WorkerSlot& slot = state.slots[i];
    if (!timed_out(slot.busy_since.load(), now_seconds(), limit)) continue;
    owner.log(format(kTimeoutLine, slot.address.c_str()), kDownloadLog);
    owner.report_failure(slot.address.view(), kTimeoutReason);
    slot.thread.request_stop();
    state.files_failed.fetch_add(1);
    slot.busy_since.store(0);
  }
  if (timed_out(state.page_busy_since.load(), now_seconds(), limit)) {
    owner.log(format(kTimeoutLine, state.job.address_copy.c_str()), kDownloadLog);
    owner.report_failure(state.job.address_copy.view(), kTimeoutReason);
    state.page_thread.request_stop();
    state.files_failed.fetch_add(1);
    state.page_busy_since.store(0);
  }
}

}  // namespace

void watchdog_thread(EngineState& state, const Timings& timings) {
  Owner* owner = state.job.owner;
  if (!owner) return;
  if (state.classic_timing()) {
    while (anything_runs(state, timings)) {
      if (stopped()) return;  // the main window is closing: it stops the rest itself
      end_timed_out_calls(state, timings, *owner);
      current_stop_token().sleep_for(timings.watchdog_period);
    }
  } else {
    // Woken by the end of the page's last work; each period checks the time-outs.
    // The count covers every hand-over, so no re-poll is needed.
    while (!state.work.wait_idle(timings.watchdog_period)) {
      if (stopped()) return;
      end_timed_out_calls(state, timings, *owner);
    }
  }
  if (stopped()) return;
  // Every worker of the page has ended: references to files that could not be
  // saved go back to their addresses before anyone reads the saved copy.
  if (const std::shared_ptr<PagePlan> plan = state.plan) mend_unsaved_references(*plan);
  state.base_address.clear();
  release_shared_buffers(state);
  if (state.classic_timing()) current_stop_token().sleep_for(timings.watchdog_finish_pause);
  if (stopped()) return;
  owner->completion_step();
}

}  // namespace pagehaul
