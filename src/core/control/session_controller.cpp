// Starting and stopping a session, preparing each page, and the engine's
// reports (log lines, saved and failed files) turned into counts and events.
// The driver thread's loop is in session_driver.cpp.
#include "control/session_controller.h"

#include <algorithm>
#include <string>
#include <thread>
#include <unordered_map>

#include "base/format.h"
#include "control/address_credentials.h"
#include "control/context.h"
#include "control/download_queue.h"
#include "control/log.h"
#include "control/start_address.h"
#include "engine/address_naming.h"
#include "engine/save_paths.h"
#include "engine/thread_control.h"
#include "engine/timed_read.h"
#include "net/update_check.h"
#include "settings/filter_lists.h"
#include "settings/history.h"
#include "settings/network_settings.h"
#include "settings/save_layout.h"
#include "settings/settings_store.h"
#include "settings/timing_choice.h"
#include "window_port.h"

namespace pagehaul {

SessionController::SessionController(Context& ctx, WindowPort& desktop) : SessionController(ctx) {
  desktop_ = &desktop;
}

SessionController::SessionController(Context& ctx) : ctx_(ctx) {
  // An unnamed file of this process: two programs on one data folder never share it.
  ctx_.engine.cache.set_folder(ctx_.paths.data_folder);
  ctx_.engine.saved_pages.set_folder(ctx_.paths.data_folder);
}

SessionController::~SessionController() { shutdown(); }

void SessionController::add_observer(SessionObserver& observer) { observers_.push_back(&observer); }

bool SessionController::running() const {
  std::lock_guard lock(state_mutex_);
  return running_;
}

bool SessionController::wait_ended(std::chrono::milliseconds max) {
  std::unique_lock lock(state_mutex_);
  return ended_cv_.wait_for(lock, max, [this] { return !running_; });
}

SessionOutcome SessionController::last_outcome() const {
  std::lock_guard lock(outcome_mutex_);
  return last_outcome_;
}

Progress SessionController::progress() const {
  Progress p;
  {
    std::lock_guard lock(outcome_mutex_);
    const SessionOutcome& o = running() ? outcome_ : last_outcome_;
    p.pages_saved = o.pages_saved;
    p.files_saved = o.files_saved;
    p.files_failed = o.files_failed;
    p.bytes_saved = o.bytes_saved;
  }
  p.pages_queued = queue_pending_count(ctx_);
  p.bytes_received = ctx_.engine.bytes_received.load();
  return p;
}

DataFolderLock::Claim SessionController::claim_data_folder() { return data_lock_.claim(ctx_.paths.data_folder); }

std::string robots_summary_text(int32_t refused) {
  return refused > 0 ? format("另有%d个网址按robots.txt未下载。", refused) : std::string();
}

// --- Owner: engine threads ---------------------------------------------------

void SessionController::log(std::string_view text, int channel) {
  pagehaul::log(ctx_, text, channel, [this](int pane, const std::string& line) {
    for (SessionObserver* o : observers_) o->on_log_line(pane, line);
  });
}

void SessionController::emit_log(int channel, const std::string& line) {
  // Lines the record files do not get (a refused address): the panes only, in
  // turn with the logged ones.
  std::lock_guard lock(ctx_.log_lock);
  for (SessionObserver* o : observers_) o->on_log_line(channel, line);
}

void SessionController::emit_note(const std::string& text) {
  for (SessionObserver* o : observers_) o->on_note(text);
}

void SessionController::file_failed(const FileFailure& reported) {
  FileFailure failure = reported;
  // Which host wants a login: the address may be one of many files.
  if (failure.reason == FailReason::kHttpStatus && failure.http_status == 401) {
    const auto parts = address_parts(failure.address);
    failure.text += ": " + (parts ? parts->host_port : std::string("the host")) +
                    " asks for a login (--user and --password, or user:password@ in the address)";
  }
  {
    std::lock_guard lock(outcome_mutex_);
    // An address robots.txt keeps us from is no failure: counted apart.
    if (failure.reason == FailReason::kRobots)
      ++outcome_.refused_by_robots;
    else
      ++outcome_.files_failed;
    if (page_is_start_ && failure.address == page_address_ && page_failure_reason_.empty())
      page_failure_reason_ = failure.text;
  }
  for (SessionObserver* o : observers_) o->on_file_failed(failure);
}

void SessionController::file_saved(const FileSaved& saved) {
  {
    std::lock_guard lock(outcome_mutex_);
    ++outcome_.files_saved;
    if (saved.page) ++outcome_.pages_saved;
    outcome_.bytes_saved += saved.bytes;
    switch (saved.change) {
      case FileChange::kNew:
        ++outcome_.files_new;
        break;
      case FileChange::kUpdated:
        ++outcome_.files_updated;
        break;
      case FileChange::kUnchanged:
        ++outcome_.files_unchanged;
        break;
      case FileChange::kGone:
        ++outcome_.files_gone;
        break;
    }
  }
  for (SessionObserver* o : observers_) o->on_file_saved(saved);
}

// Runs on the page thread once its page is handed over (start_page_prefetch),
// inside the page's work: the driver reads the same queue, and writes
// launched_record_, only between pages.
std::vector<std::string> SessionController::next_pages(std::size_t max) {
  std::vector<std::string> pages;
  // The queue's head moves a page at a time: nearly every address peeked now was
  // made ready for the page before, and is taken as it was then.
  std::unordered_map<std::string, std::string> ready;
  for (std::string& queued : queue_peek(ctx_, max)) {
    std::string address;
    if (const auto before = ready_before_.find(queued); before != ready_before_.end()) {
      address = before->second;
    } else {
      address = queued;
      if (normalise_address(address, {}, {}) && is_storable_address(address))
        address = without_credentials(address);
      else
        address.clear();
    }
    ready.emplace(std::move(queued), address);
    // The flags as they were when the page was launched: the settings record
    // may be reloaded beside this thread.
    if (!address.empty() && blocked_test(launched_record_, ctx_.paths, address) &&
        allowed_test(launched_record_, ctx_.paths, address))
      pages.push_back(std::move(address));
  }
  ready_before_ = std::move(ready);
  return pages;
}

// --- Start and stop: a front end's thread -------------------------------------

StartResult SessionController::start(const Request& request) {
  if (running()) return {Refusal::kRunning, kSessionRunning, {}};
  // The driver of the session before may still be returning from its last step.
  driver_.wait_ended();
  if (claim_data_folder() == DataFolderLock::Claim::kBusy)
    return {Refusal::kDataFolderBusy,
            format(kDataFolderBusy, ctx_.paths.data_folder.c_str(), data_lock_.holder().c_str()),
            {}};
  const auto refuse = [this](StartResult result) {
    data_lock_.release();
    return result;
  };

  request_ = request;
  // The session's network manners: the request's, else the stored ones. No
  // fetch of the session before runs any more.
  const NetworkOptions network = request.network.value_or(load_network_settings(ctx_.paths.data_folder));
  if (base_network_timeout_ < 0) base_network_timeout_ = ctx_.timings.network_timeout_seconds;
  ctx_.timings.network_timeout_seconds =
      network.idle_timeout_seconds > 0 ? network.idle_timeout_seconds : base_network_timeout_;
  if (const std::string error = ctx_.engine.http_share.begin_session(network); !error.empty())
    return refuse({Refusal::kNetworkOptions, error, {}});
  for (int i = 0; i < kKindCount; ++i) kinds_[i] = request.kinds[i] ? 1 : 0;
  stop_requested_ = false;
  hurry_ = false;
  queue_reopen_after_stop(ctx_);
  ctx_.engine.transfers.open();
  ctx_.engine.bytes_received = 0;
  ctx_.engine.names.reset();
  ctx_.engine.logged_write_error = 0;
  {
    std::lock_guard lock(outcome_mutex_);
    outcome_ = {};
  }
  CrawlPosition& crawl = ctx_.crawl;
  crawl.read_offset = 0;
  crawl.current_level = 0;
  crawl.written_level = 0;
  crawl.depth_limit = std::clamp(request.depth, 0, kUnlimitedDepthChoice);

  std::string first;
  if (request.list_run) {
    if (!queue_exists(ctx_)) return refuse({Refusal::kNoList, kNoListWaiting, {}});
    crawl.queue_state = kListRun;
  } else {
    crawl.queue_state = kFreshStart;
    if (!queue_truncate(ctx_)) {
      // Without the queue a crawl would end silently after its start page.
      if (crawl.depth_limit != 0)
        return refuse({Refusal::kQueueUnwritable, format(kQueueUnwritable, ctx_.paths.data_folder.c_str()), {}});
      emit_note(format(kQueueUnwritableNote, ctx_.paths.data_folder.c_str()));
    }
    const PagePrep prep = prepare_page(request.address, PageKind::kTyped);
    if (prep.step != PagePrep::kGo) return refuse({prep.refusal, prep.message, prep.address});
    first = prep.address;
  }
  return begin(request, first);
}

StartResult SessionController::begin(const Request& request, const std::string& first_address) {
  ctx_.session.start_time = now_seconds();
  {
    std::lock_guard lock(state_mutex_);
    running_ = true;
  }
  ctx_.session.running = true;
  sessions_begun_.fetch_add(1);
  const StartResult started{Refusal::kNone, {}, request.list_run ? std::string() : first_address};
  for (SessionObserver* o : observers_) o->on_started(started);
  auto driver = ctx_.threads.start([this, first_address] { drive(first_address); });
  if (!driver) {
    {
      std::lock_guard lock(state_mutex_);
      running_ = false;
    }
    ctx_.session.running = false;
    data_lock_.release();
    ended_cv_.notify_all();
    return {Refusal::kCannotStart, kLaunchError, {}};
  }
  driver_.set(std::move(driver));
  return started;
}

void SessionController::stop() {
  if (!running()) return;
  stop_requested_ = true;
  // One door for every new request: the page's body, its workers and the
  // lanes fetching ahead all pass the transfer gate.
  ctx_.engine.transfers.close();
  // Nor does a retry, a resumed body or a robots.txt begin.
  ctx_.engine.http_share.halt();
  // Also when the page thread is still reading the start page or queueing its
  // links: from here on nothing recreates the queue or takes a page from it.
  queue_close_for_stop(ctx_);
  ctx_.engine.work.wake();
}

// --- Preparing a page: start's caller for the typed page, the driver for the rest

SessionController::PagePrep SessionController::prepare_page(std::string address, PageKind kind) {
  PagePrep prep;
  // A start page's history step may remove its site folder: its records are
  // opened afresh. A linked page's stay open (a removed one is noticed anyway).
  if (kind != PageKind::kQueued) close_record_files(ctx_);
  HttpShare& net = ctx_.engine.http_share;
  const PagePrep::Step refused = kind == PageKind::kTyped ? PagePrep::kRefuse : PagePrep::kSkip;
  // Typed and listed addresses are taken as a person writes them, or refused
  // with the reason; none is cut into another address.
  if (kind != PageKind::kQueued || address.size() > kAddressCapacity - 1) {
    StartAddress checked = check_start_address(address, kAddressCapacity - 1);
    if (checked.refusal != Refusal::kNone) {
      prep.step = refused;
      prep.refusal = checked.refusal;
      prep.message = checked.message;
      if (kind != PageKind::kTyped) emit_log(kDownloadLog, "\n" + checked.message + "\n");
      return prep;
    }
    address = std::move(checked.address);
  }
  // Bytes the data files use as separators, or line breaks, never enter a session.
  // Between pages there is no page to resolve against: an address without a
  // scheme is taken as a host name.
  if (!normalise_address(address, {}, {}) || !is_storable_address(address)) {
    prep.step = refused;
    prep.refusal = Refusal::kUnsupportedAddress;
    prep.message = kUnsupportedAddress;
    return prep;
  }
  // A login written into a start address is used for its host, and then
  // forgotten by every name, log line and record.
  if (kind != PageKind::kQueued)
    if (const auto login = address_login(address))
      net.add_address_login(login->host_port, login->user, login->password);
  address = without_credentials(address);
  prep.address = address;

  apply_settings(ctx_, ctx_.engine.settings);
  ctx_.engine.settings.layout = request_.layout.value_or(load_save_layout(ctx_.paths.data_folder));
  ctx_.engine.single_file = request_.single_file;
  // The request's timing, else the one chosen for this run, else timing.ini's.
  ctx_.engine.timing_mode.store(
      request_.timing.value_or(ctx_.timing_override.value_or(load_timing_mode(ctx_.paths.data_folder))));
  // The desktop's window state (and with it a list run's schedule) is stored
  // before each start page, so that a program killed meanwhile resumes the list.
  if (kind != PageKind::kQueued) {
    if (start_page_hook_)
      start_page_hook_(kind == PageKind::kListed);
    else if (desktop_) {
      // The address box shows (and config.ini keeps) the address as the session
      // uses it: normalised, without a user name or password.
      if (kind == PageKind::kTyped) desktop_->set_address_text(address);
      save_window_state(ctx_, *desktop_);
    }
  }

  if (!blocked_test(ctx_, address) || !allowed_test(ctx_, address)) {
    emit_note(format(kFilteredStatus, address.c_str()));
    emit_log(kDownloadLog, format(kFilteredLine, address.c_str()));
    prep.step = kind == PageKind::kTyped ? PagePrep::kRefuse : PagePrep::kSkip;
    prep.refusal = Refusal::kFiltered;
    prep.message = format(kFilteredStatus, address.c_str());
    return prep;
  }
  // A page found by following a link is fetched only as the host's
  // robots.txt allows; its files are asked the same way by the workers.
  net.set_page_followed(kind == PageKind::kQueued);
  if (kind == PageKind::kQueued) {
    std::string reason;
    if (!net.robots_allow(address, reason, nullptr)) {
      if (reason != "stopped") {
        log(format(kRobotsLine, address.c_str()), kDownloadLog);
        file_failed({address, FailReason::kRobots, reason, 0, true});
      }
      prep.step = PagePrep::kSkip;
      return prep;
    }
  } else {
    net.add_start_host(address);
  }
  if (!prepare_worker_slots(ctx_.engine)) {
    prep.step = PagePrep::kRefuse;
    prep.refusal = Refusal::kOutOfMemory;
    prep.message = kOutOfMemory;
    return prep;
  }
  if (kind == PageKind::kTyped) ctx_.crawl.start_address.set(address);
  if (kind != PageKind::kQueued) {
    const auto ask = [this](const char* question) {
      bool yes = false;
      for (SessionObserver* o : observers_) yes = o->on_question(question) || yes;
      return yes;
    };
    const HistoryStep step = history_step(ctx_, ctx_.engine, ask, address);
    // The folders' records are read afresh: an update starts from what is on disk now.
    if (step != HistoryStep::kCancelled) ctx_.engine.names.reset();
    if (step == HistoryStep::kCancelled) {
      prep.step = kind == PageKind::kTyped ? PagePrep::kRefuse : PagePrep::kSkip;
      prep.refusal = Refusal::kDeclined;
      prep.message = kAskRedownload;
      return prep;
    }
  }
  return prep;
}

// --- Desktop commands -----------------------------------------------------------

void SessionController::check_for_update() {
  if (running() || !desktop_) return;
  ctx_.update_check_mode.store(2);
  const UpdateServer server = ctx_.update_server;
  const int skin = ctx_.window_state.byte(WindowStateRecord::kSkinIndex);
  auto worker = ctx_.threads.start([this, server, skin] { update_check(server, skin, *desktop_); });
  if (worker) update_worker_.set(std::move(worker));
}

void SessionController::open_result_folder() {
  // While a session runs its engine threads read the effective settings
  // without a lock: work on a copy then.
  EffectiveSettings settings;
  if (running()) {
    load_settings(ctx_);
    settings = effective_settings_of(ctx_);
    settings.layout = ctx_.engine.settings.layout;
  } else {
    apply_settings(ctx_, ctx_.engine.settings);
    ctx_.engine.settings.layout = load_save_layout(ctx_.paths.data_folder);
    settings = ctx_.engine.settings;
  }
  const std::string site(site_folder_for(settings, ctx_.engine.site_folder_name.view()));
  if (desktop_) desktop_->open_with_default_handler(save_folder_path(settings, site, {}));
}

void SessionController::shutdown() {
  if (running()) {
    hurry_ = true;
    stop();
  }
  driver_.wait_ended();
  stop_all_engine_threads(ctx_.engine, nullptr);
  update_worker_.request_stop();
  update_worker_.wait_ended();
  data_lock_.release();
}

}  // namespace pagehaul
