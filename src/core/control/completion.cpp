// The completion step after each page: the next queued page, or the end of the
// session with its summary and follow-up actions.
#include <optional>

#include "base/format.h"
#include "control/address_credentials.h"
#include "control/context.h"
#include "control/download_queue.h"
#include "control/log.h"
#include "control/session_controller.h"
#include "engine/address_naming.h"
#include "engine/page_prefetch.h"
#include "engine/save_paths.h"
#include "engine/saved_page_links.h"
#include "settings/filter_lists.h"
#include "settings/settings_store.h"
#include "window_port.h"

namespace pagehaul {

std::string summary_text(int32_t pages, int32_t files, int32_t failed) {
  if (failed > 0) return format(kSummaryWithFailures, pages, files, failed);
  return format(kSummaryAllDone, pages, files);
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

void SessionController::note_page_end() {
  std::lock_guard lock(outcome_mutex_);
  if (!page_launched_) return;  // a filtered list address: nothing was started
  page_launched_ = false;
  if (!page_is_start_) return;
  const bool fetched = !ctx_.engine.host_name.empty();
  // Without 网页 among the kinds the page itself is not saved: fetched is all.
  const bool saved = !page_keeps_pages_ || ctx_.engine.pages_saved.load() > pages_before_;
  ++outcome_.start_pages;
  if (fetched && saved && page_failure_reason_.empty()) return;
  ++outcome_.start_pages_failed;
  if (outcome_.failed_address.empty()) {
    outcome_.failed_address = page_address_;
    outcome_.failed_reason = page_failure_reason_;
  }
}

// Runs at the session's end, before the counters are reset.
void SessionController::end_session_outcome() {
  std::lock_guard lock(outcome_mutex_);
  outcome_.pages_saved = ctx_.engine.pages_saved.load();
  outcome_.files_saved = ctx_.engine.files_saved.load();
  outcome_.files_failed = ctx_.engine.files_failed.load();
  last_outcome_ = outcome_;
  outcome_ = {};
}

void SessionController::completion_step() {
  CrawlPosition& crawl = ctx_.crawl;
  note_page_end();
  bool queue_opened = false;
  if (crawl.queue_state != kFreshStart && !queue_closed_by_stop(ctx_)) {
    queue_opened = queue_exists(ctx_);
    if (std::optional<std::string> next = queue_take_next(ctx_)) {
      std::string address = *next;
      if (normalise_address(address, ctx_.engine.base_address.view(), ctx_.engine.page_folder_address.view())) {
        port_.set_address_text(address);
        if (start_starter()) return;
      }
    }
  }

  // No page follows: the lanes fetching ahead end before the session does.
  stop_page_prefetch(ctx_.engine);
  TimedRunValues& timed = ctx_.timed_run;
  if (batch_run_) timed.repeat_count.end_batch();
  batch_run_ = false;
  if (queue_opened && timed.repeat_count.no_runs_to_come()) queue_delete(ctx_);
  // Before the session counts as ended: a list timer that finds it ended then
  // finds the schedule closed too.
  timed.repeat_count.close_after_last_run();

  end_session_outcome();
  // Released before the session counts as ended, so that the next Start finds
  // the lock free.
  data_lock_.release();
  ctx_.session.running.store(false);
  port_.set_start_button_text(kStartText);
  crawl.read_offset = 0;
  crawl.queue_state = kFreshStart;
  crawl.start_address.clear();

  EngineState& engine = ctx_.engine;
  relink_saved_pages(engine);
  engine.cache.clear();
  std::string summary = summary_text(engine.pages_saved.load(), engine.files_saved.load(), engine.files_failed.load());
  summary += elapsed_text(now_seconds() - ctx_.session.start_time);
  summary += "\n";
  log(summary, kDownloadLog);
  close_record_files(ctx_);
  engine.pages_saved.store(0);
  engine.files_saved.store(0);
  engine.files_failed.store(0);
  engine.logged_write_error.store(0);
  uint8_t never_checked = 0;
  ctx_.update_check_mode.compare_exchange_strong(never_checked, 1);

  if (ctx_.window_state.byte(WindowStateRecord::kAutoOpen)) open_result_folder();
  if (auto_shutdown_.load()) port_.power_off();
  if (session_end_handler_) session_end_handler_();
}

// Runs on the prefetch thread while the page that queued these addresses works;
// the completion step reads the same queue only once that work has ended.
std::vector<std::string> SessionController::next_pages(std::size_t max) {
  std::vector<std::string> pages;
  for (std::string address : queue_peek(ctx_, max)) {
    if (!normalise_address(address, {}, {}) || !is_storable_address(address)) continue;
    address = without_credentials(address);
    // The flags as they were when the page was launched: a start tried while the
    // page runs reloads the settings record beside this thread.
    if (blocked_test(launched_record_, ctx_.paths, address) && allowed_test(launched_record_, ctx_.paths, address))
      pages.push_back(std::move(address));
  }
  return pages;
}

void SessionController::open_result_folder() {
  // While a session runs its engine threads read the effective settings
  // without a lock: work on a copy then.
  EffectiveSettings settings;
  if (running()) {
    load_settings(ctx_);
    settings = effective_settings_of(ctx_);
  } else {
    apply_settings(ctx_, ctx_.engine.settings);
    settings = ctx_.engine.settings;
  }
  const std::string site = settings.save_by_kind ? std::string() : ctx_.engine.site_folder_name.str();
  port_.open_with_default_handler(save_folder_path(settings, site, {}));
}

}  // namespace pagehaul
