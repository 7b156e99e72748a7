// Batch and timed list runs: the queue file holds the list, the session's driver
// takes its addresses one by one, and the main window's list and repeat timers
// repeat timed runs and count down to the next one. ctx.timed_run's schedule
// says how many runs are to come.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <thread>

#include "base/format.h"
#include "control/context.h"
#include "control/download_queue.h"
#include "control/session_controller.h"
#include "window_port.h"

namespace pagehaul {

StartResult SessionController::start_list_run() {
  Request request = list_request_source_ ? list_request_source_() : Request{};
  request.list_run = true;
  return start(request);
}

StartResult SessionController::batch_confirmed() {
  batch_run_ = true;
  std::this_thread::sleep_for(ctx_.timings.after_list_dialog);
  if (!queue_exists(ctx_)) return {Refusal::kNoList, kNoListWaiting, {}};
  return start_list_run();
}

void SessionController::timed_prepare() {
  if (!desktop_) return;
  batch_run_ = false;
  desktop_->kill_timer(TimerId::kList);
  desktop_->kill_timer(TimerId::kRepeat);
  ctx_.timed_run.start_immediately = 0;
  ctx_.timed_run.repeat_interval = 0;
  ctx_.timed_run.repeat_count = ListSchedule::none();
  desktop_->set_status_text(0, "");
  desktop_->set_status_text(1, "");
}

void SessionController::timed_confirmed() {
  if (!desktop_) return;
  std::this_thread::sleep_for(ctx_.timings.after_list_dialog);
  if (queue_exists(ctx_) && ctx_.timed_run.repeat_count.is_pending())
    desktop_->start_timer(TimerId::kList, static_cast<int>(ctx_.timings.list_timer_period.count()));
}

void SessionController::show_countdown() {
  if (!desktop_) return;
  const int32_t hours = countdown_ / 3600;
  const int32_t minutes = (countdown_ - 3600 * hours) / 60;
  const int32_t seconds = countdown_ % 60;
  desktop_->set_status_text(1, format(kNextRunStatus, hours, minutes, seconds));
}

void SessionController::on_timer(TimerId id) {
  if (!desktop_) return;
  TimedRunValues& timed = ctx_.timed_run;
  if (id == TimerId::kRepeat) {
    --countdown_;
    if (countdown_ > 0) {
      show_countdown();
    } else {
      desktop_->kill_timer(TimerId::kRepeat);
      desktop_->set_status_text(1, "");
    }
    return;
  }
  if (id != TimerId::kList) return;

  desktop_->kill_timer(TimerId::kList);
  // Intervals of weeks overflow 32-bit milliseconds: the port's timers take an int.
  const int64_t period = static_cast<int64_t>(timed.repeat_interval) * ctx_.timings.timed_run_second.count();
  desktop_->start_timer(TimerId::kList, static_cast<int>(std::min<int64_t>(period, INT32_MAX)));
  desktop_->kill_timer(TimerId::kRepeat);
  if (timed.repeat_count.runs_left() == 1 && timed.start_immediately) {
    desktop_->set_status_text(1, "");
  } else {
    countdown_ = timed.repeat_interval;
    show_countdown();
    desktop_->start_timer(TimerId::kRepeat, static_cast<int>(ctx_.timings.timed_run_second.count()));
  }
  if (!timed.start_immediately) {
    timed.start_immediately = 1;
    return;
  }
  // Skipped, not postponed.
  if (running()) return;
  if (timed.repeat_count.is_unlimited()) {
    desktop_->set_status_text(0, kUnlimitedRunsStatus);
    start_list_run();
    return;
  }
  timed.repeat_count.count_run();
  if (timed.repeat_count.runs_left() > 0) {
    desktop_->set_status_text(0, format(kRunsLeftStatus, timed.repeat_count.runs_left()));
  } else {
    desktop_->kill_timer(TimerId::kList);
    desktop_->set_status_text(0, "");
  }
  start_list_run();
}

}  // namespace pagehaul
