// The driver thread of a session: the one loop that owns the crawl. It takes
// the next address, prepares and launches its page, waits for the page's work
// (timing out stalled transfers meanwhile), does the end of the page, and goes
// on; when no page follows (or a stop came) it runs the session's tail and only
// then lets the session count as ended. See docs/threads.md.
#include <optional>

#include "base/allocator_slack.h"
#include "base/format.h"
#include "base/save_tree.h"
#include "control/context.h"
#include "control/download_queue.h"
#include "control/log.h"
#include "control/session_controller.h"
#include "engine/engine_parts.h"
#include "engine/page_launch.h"
#include "engine/page_plan.h"
#include "engine/page_prefetch.h"
#include "engine/page_work.h"
#include "engine/saved_page_links.h"
#include "engine/thread_control.h"
#include "engine/timed_read.h"
#include "engine/watchdog.h"
#include "settings/settings_store.h"
#include "window_port.h"

namespace pagehaul {

std::string summary_text(int32_t pages, int32_t files, int32_t failed, bool stopped) {
  if (stopped) {
    if (failed > 0) return format(kSummaryStoppedWithFailures, pages, files, failed);
    return format(kSummaryStopped, pages, files);
  }
  if (failed > 0) return format(kSummaryWithFailures, pages, files, failed);
  return format(kSummaryAllDone, pages, files);
}

std::string update_summary_text(const SessionOutcome& o) {
  const char* form = o.stopped            ? kUpdateSummaryStopped
                     : o.files_failed > 0 ? kUpdateSummaryWithFailures
                                          : kUpdateSummaryAllDone;
  std::string text = format(form, o.pages_saved, o.files_updated, o.files_unchanged, o.files_new, o.files_failed);
  if (o.files_gone > 0) text += format(kUpdateGoneSummary, o.files_gone);
  return text;
}

std::string summary_text(const SessionOutcome& o) {
  return o.update ? update_summary_text(o) : summary_text(o.pages_saved, o.files_saved, o.files_failed, o.stopped);
}

std::string elapsed_text(int64_t s) {
  const int64_t days = s / 86400;
  const int64_t hours = s / 3600 - 24 * days;
  const int64_t minutes = s / 60 - 60 * (s / 3600);
  const int64_t seconds = s - 60 * (s / 60);
  const auto i = [](int64_t v) { return static_cast<int>(v); };
  if (days > 0) return format("用时：%d天 %d小时 %d分钟 %d秒", i(days), i(hours), i(minutes), i(seconds));
  if (hours > 0) return format("用时：%d小时 %d分钟 %d秒", i(hours), i(minutes), i(seconds));
  if (minutes > 0) return format("用时：%d分钟 %d秒", i(minutes), i(seconds));
  if (seconds > 0) return format("用时：%d秒", i(seconds));
  return {};
}

void SessionController::pause(ClassicPause point) {
  if (ctx_.engine.classic_timing() && !hurry_) current_stop_token().sleep_for(classic_pause(ctx_.timings, point));
}

// At most once a watchdog period: the queued count reads the queue file from
// the read offset on, which a site of many small pages must not pay per page.
void SessionController::emit_progress(bool always) {
  const auto now = std::chrono::steady_clock::now();
  if (!always && now - last_progress_ < ctx_.timings.watchdog_period) return;
  last_progress_ = now;
  const Progress p = progress();
  for (SessionObserver* o : observers_) o->on_progress(p);
}

void SessionController::drive(std::string first_address) {
  // The save folders are looked up afresh for each session (see forget_open_folders).
  forget_open_folders();
  // Log lines wait in memory until the page's end or a watchdog round: a line
  // written and flushed at once cost every line a write and a check of its record.
  hold_record_lines(ctx_);
  // A typed start page was prepared by start; a list run takes every page from the queue.
  std::optional<std::string> prepared;
  if (!first_address.empty()) prepared = std::move(first_address);
  bool first = true;
  while (!stop_requested()) {
    std::string address;
    PageKind kind = PageKind::kTyped;
    if (prepared) {
      address = std::move(*prepared);
      prepared.reset();
    } else {
      const uint8_t queue_state = ctx_.crawl.queue_state.load();
      if (queue_state == kFreshStart || queue_closed_by_stop(ctx_)) break;
      std::optional<std::string> next = queue_take_next(ctx_);
      if (!next) break;
      kind = queue_state == kListRun ? PageKind::kListed : PageKind::kQueued;
      if (!first) pause(ClassicPause::kBeforeNextPage);
      PagePrep prep = prepare_page(std::move(*next), kind);
      if (prep.step == PagePrep::kSkip) {
        if (prep.refusal == Refusal::kFiltered) pause(ClassicPause::kAfterFilteredPage);
        continue;
      }
      if (prep.step == PagePrep::kRefuse) {
        emit_note(prep.message);
        break;
      }
      address = std::move(prep.address);
    }
    first = false;
    run_page(address, kind);
  }
  tail();
}

void SessionController::run_page(const std::string& address, PageKind kind) {
  {
    std::lock_guard lock(outcome_mutex_);
    page_launched_ = true;
    page_is_start_ = kind != PageKind::kQueued;
    // One file downloaded as it is is not a page: the file's own fate counts.
    page_keeps_pages_ = request_.kinds[kPages] && !request_.single_file;
    pages_before_ = outcome_.pages_saved;
    page_address_ = address;
    page_failure_reason_.clear();
  }
  launched_record_ = ctx_.settings_record;
  for (SessionObserver* o : observers_) o->on_page_started({address, kind != PageKind::kQueued});
  // Each page starts from a fresh PageWork: nothing of the page before reaches it.
  page_ = std::make_shared<PageWork>();
  const EngineParts parts{ctx_.engine, ctx_.timings, ctx_.threads, crawl_queue_, ctx_.log_lock};
  if (!launch_page(parts, page_, address, kinds_, this)) {
    file_failed({address, FailReason::kOther, "could not start a thread", 0, true});
  } else {
    wait_for_page_work();
    end_of_page_work();
  }
  // The page thread names the host only once the page was read: an empty name
  // at the page's end tells that it was never fetched.
  note_page_end(!page_->host_name.empty());
  page_.reset();  // its buffer and plan go with it: every thread of the page has ended
  flush_record_files(ctx_);
  // What the page's threads freed lies in the arenas between what lasts.
  give_back_free_memory();
  emit_progress();
}

// The watchdog's round: while the page's threads work, stalled transfers are
// ended once a period; a stop gives the transfers under way their grace and
// then cancels them.
void SessionController::wait_for_page_work() {
  EngineState& engine = ctx_.engine;
  PageWork& page = *page_;
  std::optional<std::chrono::steady_clock::time_point> cancel_at;
  for (;;) {
    if (stop_requested() && !cancel_at) {
      cancel_at = std::chrono::steady_clock::now() + (hurry_ ? Millis(0) : ctx_.timings.stop_grace);
      pause(ClassicPause::kAfterStop);
    }
    Millis wait = ctx_.timings.watchdog_period;
    if (cancel_at) {
      const auto left = std::chrono::duration_cast<Millis>(*cancel_at - std::chrono::steady_clock::now());
      if (left <= Millis(0)) {
        cancel_transfers();
        return;
      }
      wait = std::min(wait, left);
    }
    if (engine.classic_timing() && !cancel_at) {
      if (!classic_anything_runs(engine, page, ctx_.timings)) return;
      end_timed_out_calls(engine, page, ctx_.timings, *this);
      emit_progress();
      flush_record_files(ctx_);
      engine.work.wait_idle(wait);  // the watchdog period, cut short by a stop
    } else {
      if (engine.work.wait_idle(wait)) return;
      end_timed_out_calls(engine, page, ctx_.timings, *this);
      emit_progress();
      flush_record_files(ctx_);
    }
  }
}

// Every engine thread of the page and every lane is asked to stop (a transfer's
// blocked call returns at once) and waited for; what they were writing never
// takes its name.
void SessionController::cancel_transfers() {
  stop_page_prefetch(ctx_.engine);
  stop_all_engine_threads(ctx_.engine, page_.get());
}

void SessionController::end_of_page_work() {
  // Every worker of the page has ended: references to files that could not be
  // saved go back to their addresses before anyone reads the saved copy.
  if (const std::shared_ptr<PagePlan> plan = page_->plan) mend_unsaved_references(*plan);
  pause(ClassicPause::kAfterPageWork);
}

// Was the page that just ended a start page that was not fetched or not saved?
void SessionController::note_page_end(bool fetched) {
  std::lock_guard lock(outcome_mutex_);
  if (!page_launched_) return;
  page_launched_ = false;
  if (!page_is_start_) return;
  // Without 网页 among the kinds the page itself is not saved: fetched is all.
  const bool saved = !page_keeps_pages_ || outcome_.pages_saved > pages_before_;
  ++outcome_.start_pages;
  if (fetched && saved && page_failure_reason_.empty()) return;
  ++outcome_.start_pages_failed;
  if (outcome_.failed_address.empty()) {
    outcome_.failed_address = page_address_;
    outcome_.failed_reason = page_failure_reason_;
  }
}

SessionOutcome SessionController::take_outcome() {
  std::lock_guard lock(outcome_mutex_);
  SessionOutcome& o = outcome_;
  o.stopped = stop_requested();
  if (o.stopped)
    o.ending = Ending::kStopped;
  else if (o.start_pages_failed > 0)
    o.ending = Ending::kStartFailed;
  else if (o.files_failed > 0)
    o.ending = Ending::kCompletedWithFailures;
  else
    o.ending = Ending::kCompleted;
  return o;
}

// The session's tail, on the driver thread. The session counts as running until
// its last step, so that a start or a list tick meanwhile is refused instead of
// sharing counters and queue with it.
void SessionController::tail() {
  if (tail_hook_) tail_hook_();
  EngineState& engine = ctx_.engine;
  // No page follows: the lanes fetching ahead end before the session does.
  stop_page_prefetch(engine);
  TimedRunValues& timed = ctx_.timed_run;
  if (batch_run_) timed.repeat_count.end_batch();
  batch_run_ = false;
  if (queue_exists(ctx_) && timed.repeat_count.no_runs_to_come()) queue_delete(ctx_);
  // A list timer that finds the session ended finds the schedule closed too.
  timed.repeat_count.close_after_last_run();
  CrawlPosition& crawl = ctx_.crawl;
  crawl.read_offset = 0;
  crawl.queue_state = kFreshStart;
  crawl.start_address.clear();

  // Nothing from here on reads the session cache: its tables go before the
  // passes below take their own memory.
  engine.cache.clear();
  relink_saved_pages(engine, &ctx_.threads);
  // What the next run asks the server with, written whole beside the old record.
  engine.names.save_update_records();
  // Partials an earlier run left here that this one did not take up go now.
  engine.partials.settle();
  SessionOutcome outcome = take_outcome();
  // An update: an earlier copy's records were read, or files were written over
  // (a copy whose records were lost is updated all the same). Files counted
  // unchanged alone do not make one: a new copy's file that two pages name is
  // counted so the second time.
  outcome.update = engine.names.updating() || outcome.files_updated > 0 || outcome.files_gone > 0;
  outcome.summary = summary_text(outcome) + robots_summary_text(outcome.refused_by_robots) +
                    elapsed_text(now_seconds() - ctx_.session.start_time);
  log(outcome.summary + "\n", kDownloadLog);
  release_record_lines(ctx_);
  forget_open_folders();
  emit_progress(true);
  {
    std::lock_guard lock(outcome_mutex_);
    last_outcome_ = outcome;
    outcome_ = {};
  }
  uint8_t never_checked = 0;
  ctx_.update_check_mode.compare_exchange_strong(never_checked, 1);
  if (desktop_ && ctx_.window_state.byte(WindowStateRecord::kAutoOpen)) open_result_folder();
  if (desktop_ && auto_shutdown_.load() && !outcome.stopped) desktop_->power_off();

  data_lock_.release();
  ctx_.session.running = false;
  {
    std::lock_guard lock(state_mutex_);
    running_ = false;
  }
  ended_cv_.notify_all();
  for (SessionObserver* o : observers_) o->on_ended(outcome);
}

}  // namespace pagehaul
