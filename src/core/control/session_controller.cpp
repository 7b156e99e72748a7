#include "control/session_controller.h"

#include <algorithm>
#include <string>
#include <thread>

#include "base/format.h"
#include "control/address_credentials.h"
#include "control/context.h"
#include "control/download_queue.h"
#include "control/log.h"
#include "engine/address_naming.h"
#include "engine/page_launch.h"
#include "engine/thread_control.h"
#include "net/update_check.h"
#include "settings/filter_lists.h"
#include "settings/history.h"
#include "settings/settings_store.h"
#include "settings/timing_choice.h"
#include "window_port.h"

namespace pagehaul {

namespace {
constexpr int kStarterTries = 10;
}

SessionController::SessionController(Context& ctx, WindowPort& port) : ctx_(ctx), port_(port) {
  // An unnamed file of this process: two programs on one data folder never share it.
  ctx_.engine.cache.set_folder(ctx_.paths.data_folder);
}

SessionController::~SessionController() { shutdown(); }

bool SessionController::running() const { return ctx_.session.running.load(); }

void SessionController::log(std::string_view text, int channel) { pagehaul::log(ctx_, port_, text, channel); }
void SessionController::report_failure(std::string_view address, std::string_view reason) {
  {
    std::lock_guard lock(outcome_mutex_);
    if (page_is_start_ && address == page_address_ && page_failure_reason_.empty())
      page_failure_reason_ = std::string(reason);
  }
  port_.report_failure(std::string(address), std::string(reason));
}

DataFolderLock::Claim SessionController::claim_data_folder() { return data_lock_.claim(ctx_.paths.data_folder); }

// A second session on this data folder would share its queue: refused with the
// folder and the process that holds it.
bool SessionController::refused_by_lock() {
  if (claim_data_folder() != DataFolderLock::Claim::kBusy) return false;
  port_.message_box(format(kDataFolderBusy, ctx_.paths.data_folder.c_str(), data_lock_.holder().c_str()));
  return true;
}

SessionOutcome SessionController::last_outcome() const {
  std::lock_guard lock(outcome_mutex_);
  return last_outcome_;
}

void SessionController::start_command() {
  if (running()) {
    stop_command();
    return;
  }
  if (refused_by_lock()) return;
  queue_reopen_after_stop(ctx_);
  ctx_.crawl.queue_state = kFreshStart;
  ctx_.engine.base_address.clear();
  const bool queue_usable = queue_truncate(ctx_);
  ctx_.crawl.current_level = 0;
  ctx_.crawl.written_level = 0;
  ctx_.crawl.read_offset = 0;
  ctx_.crawl.depth_limit = port_.depth_index();
  if (!queue_usable) {
    // Without the queue a crawl would end silently after its start page.
    if (ctx_.crawl.depth_limit != 0) {
      port_.message_box(format(kQueueUnwritable, ctx_.paths.data_folder.c_str()));
      data_lock_.release();
      return;
    }
    port_.set_status_text(1, format(kQueueUnwritableNote, ctx_.paths.data_folder.c_str()));
  }
  {
    std::lock_guard lock(outcome_mutex_);
    outcome_ = {};
  }
  ctx_.session.start_time = now_seconds();
  start_sequence();
  if (!running()) data_lock_.release();
}

void SessionController::stop_command() {
  ctx_.crawl.queue_state = kFreshStart;
  ctx_.engine.link_thread.request_stop();
  ctx_.engine.dispatcher_thread.request_stop();
  for (auto& prefetch : ctx_.engine.prefetch_threads) prefetch.request_stop();
  // Also when the page thread is still reading the start page or queueing its
  // links: from here on nothing recreates the queue or takes a page from it.
  queue_close_for_stop(ctx_);
  {
    std::lock_guard lock(outcome_mutex_);
    outcome_.stopped = true;
  }
  if (ctx_.engine.classic_timing()) std::this_thread::sleep_for(ctx_.timings.stop_pause);
}

int SessionController::start_sequence() { return start_sequence(ctx_.crawl.queue_state.load()); }

// queue_state is read once, by the caller: a Stop on the UI thread may change it
// while this runs, and one start must not take a queued page for a fresh start
// half-way through (its history entry, its start address).
int SessionController::start_sequence(uint8_t queue_state) {
  if (queue_state == kFreshStart && running()) return 1;
  close_record_files(ctx_);

  std::string address = port_.address_text();
  if (address.size() > kAddressCapacity - 1) address.resize(kAddressCapacity - 1);
  // Bytes the data files use as separators, or line breaks, never enter a session.
  if (!normalise_address(address, ctx_.engine.base_address.view(), ctx_.engine.page_folder_address.view()) ||
      !is_storable_address(address)) {
    port_.set_log_text(kDownloadLog, kUnsupportedAddress);
    port_.focus_address_box();
    return 0;
  }
  address = without_credentials(address);
  port_.set_address_text(address);

  apply_settings(ctx_, ctx_.engine.settings);
  ctx_.engine.timing_mode.store(ctx_.timing_override.value_or(load_timing_mode(ctx_.paths.data_folder)));
  // A front end that writes the session's fields itself when the session ends
  // (the command line) leaves them alone for the queued pages of a crawl: the end
  // writes the same bytes, and a documentation site no longer rewrites config.ini
  // once a page.
  if (!session_fields_only_)
    save_window_state(ctx_, port_);
  else if (queue_state != kLinksQueued)
    save_window_state_fields(ctx_, port_, queue_state == kListRun);

  if (!blocked_test(ctx_, address) || !allowed_test(ctx_, address)) {
    filtered_path(address, queue_state);
    return 1;
  }
  if (!unfinished_work_check()) return 1;
  if (!create_shared_buffers(ctx_.engine)) {
    release_shared_buffers(ctx_.engine);
    port_.message_box(kOutOfMemory);
    return 0;
  }
  if (queue_state == kFreshStart) ctx_.crawl.start_address.set(address);
  if (queue_state != kLinksQueued) {
    if (history_step(ctx_, ctx_.engine, port_, address) == HistoryStep::kCancelled) return 1;
    list_history(ctx_, port_);
  }
  port_.set_address_text(address);
  port_.set_log_text(kSaveLog, "");
  port_.set_log_text(kDownloadLog, "");
  // The engine threads of a page read this buffer as their job's address: it
  // changes only once none of them runs any more.
  ctx_.session.address.set(address);
  if (!launch(queue_state)) {
    port_.message_box(kLaunchError);
    return 0;
  }
  return 1;
}

bool SessionController::launch(uint8_t queue_state) {
  const auto boxes = port_.kind_boxes();
  std::array<int32_t, 6> kinds{};
  for (int i = 0; i < kKindCount; ++i) kinds[i] = boxes[i] ? 1 : 0;
  {
    std::lock_guard lock(outcome_mutex_);
    page_launched_ = true;
    page_is_start_ = queue_state != kLinksQueued;
    page_keeps_pages_ = boxes[kPages];
    pages_before_ = ctx_.engine.pages_saved.load();
    page_address_ = ctx_.session.address.str();
    page_failure_reason_.clear();
  }
  // The page thread names the host only once the page was read: an empty name
  // at the page's end tells that it was never fetched.
  ctx_.engine.host_name.clear();
  launched_record_ = ctx_.settings_record;
  // Running before the page's threads exist: a page that ends at once (its bytes
  // fetched ahead) may end the session before launch_page has even returned.
  const bool was_running = ctx_.session.running.exchange(true);
  if (!was_running) {
    sessions_begun_.fetch_add(1);
    port_.set_start_button_text(kStopText);
  }
  const EngineParts parts{ctx_.engine, ctx_.timings, ctx_.threads, crawl_queue_, ctx_.log_lock};
  if (!launch_page(parts, ctx_.session.address.c_str(), kinds, this)) {
    if (!was_running) {
      ctx_.session.running.store(false);
      port_.set_start_button_text(kStartText);
    }
    return false;
  }
  return true;
}

bool SessionController::unfinished_work_check() {
  const EngineState& s = ctx_.engine;
  const char* message = nullptr;
  // The lanes fetching pages ahead belong to the session, not to a page.
  if (s.page_thread.running()) {
    message = kPageUnfinished;
  } else {
    for (const auto& slot : s.slots)
      if (slot.thread.running()) {
        message = kResourceUnfinished;
        break;
      }
  }
  if (!message && (s.link_thread.running() || s.dispatcher_thread.running())) message = kPictureUnfinished;
  if (!message && s.text_thread.running()) message = kTextUnfinished;
  if (!message) return true;
  port_.message_box(message);
  return false;
}

void SessionController::filtered_path(const std::string& address, uint8_t queue_state) {
  port_.set_status_text(1, format(kFilteredStatus, address.c_str()));
  port_.append_log(kDownloadLog, format(kFilteredLine, address.c_str()));
  if (queue_state == kFreshStart) return;
  ctx_.engine.base_address.clear();
  release_shared_buffers(ctx_.engine);
  if (ctx_.engine.classic_timing()) std::this_thread::sleep_for(ctx_.timings.filtered_pause);
  completion_step();
}

bool SessionController::start_starter() {
  auto thread = ctx_.threads.start([this] { starter_thread(); });
  if (!thread) return false;
  starter_.set(std::move(thread));
  return true;
}

void SessionController::starter_thread() {
  for (int attempt = 0; attempt < kStarterTries; ++attempt) {
    // Prompt timing tries at once: the page's work is known to be over.
    const bool wait = ctx_.engine.classic_timing() || attempt > 0;
    if (wait && current_stop_token().sleep_for(ctx_.timings.starter_try_wait)) return;
    if (current_stop_token().stop_requested()) return;
    // Stop came after the completion step took this page: the session ends here.
    // A Stop sets the fresh-start state before it closes the queue: either tells.
    const uint8_t queue_state = ctx_.crawl.queue_state.load();
    if (queue_state == kFreshStart || queue_closed_by_stop(ctx_)) {
      completion_step();
      return;
    }
    if (start_sequence(queue_state) == 1) return;
  }
  port_.message_box(kCannotStartNext);
}

void SessionController::check_for_update() {
  if (running()) return;
  ctx_.update_check_mode.store(2);
  const UpdateServer server = ctx_.update_server;
  const int skin = ctx_.window_state.byte(WindowStateRecord::kSkinIndex);
  auto worker = ctx_.threads.start([this, server, skin] { update_check(server, skin, port_); });
  if (worker) update_worker_.set(std::move(worker));
}

void SessionController::shutdown() {
  // A starter may launch a last page (and its watchdog) while we wait: repeat
  // until neither runs.
  do {
    ctx_.engine.watchdog_thread.request_stop();
    starter_.request_stop();
    ctx_.engine.watchdog_thread.wait_ended();
    starter_.wait_ended();
  } while (ctx_.engine.watchdog_thread.running() || starter_.running());
  stop_all_engine_threads(ctx_.engine);
  release_shared_buffers(ctx_.engine);
  update_worker_.request_stop();
  update_worker_.wait_ended();
  data_lock_.release();
}

}  // namespace pagehaul
