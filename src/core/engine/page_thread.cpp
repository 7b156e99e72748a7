#include "engine/page_thread.h"

#include <ctime>
#include <optional>
#include <string>

#include "base/file_bytes.h"
#include "base/format.h"
#include "base/output_file.h"
#include "engine/address_naming.h"
#include "engine/earlier_copy.h"
#include "engine/engine_parts.h"
#include "engine/engine_texts.h"
#include "engine/file_places.h"
#include "engine/http_client.h"
#include "engine/idn.h"
#include "engine/link_thread.h"
#include "engine/name_book.h"
#include "engine/owner.h"
#include "engine/page_plan.h"
#include "engine/page_prefetch.h"
#include "engine/page_text.h"
#include "engine/page_work.h"
#include "engine/resource_worker.h"
#include "engine/robots.h"
#include "engine/save_paths.h"
#include "engine/thread_control.h"
#include "engine/timed_read.h"
#include "engine/url_resolve.h"

namespace pagehaul {

namespace {

constexpr std::size_t kPageBlock = 64 * 1024;

bool stopped() { return current_stop_token().stop_requested(); }

// How the page thread ended: handed over, or failed with a reason (empty text
// when there is nothing to tell: a stop, or a failure reported where it happened).
struct PageOutcome {
  bool handed_over = false;
  FailReason why = FailReason::kOther;
  std::string reason;
  long status = 0;
  static PageOutcome done() { return {true, FailReason::kOther, {}, 0}; }
  static PageOutcome failed(FailReason why, std::string text, long status = 0) {
    return {false, why, std::move(text), status};
  }
  static PageOutcome silent() { return {false, FailReason::kOther, {}, 0}; }
};

// Why an open or a read of the page failed: the transfer broke off once the
// answer had begun; before that the server was not reached.
PageOutcome network_failure(HttpClient& http, bool answer_begun) {
  if (stopped()) return PageOutcome::silent();
  return PageOutcome::failed(answer_begun ? FailReason::kTransferCut : FailReason::kConnection, http.failure_reason());
}

// How the page's body came: with which validators, and whether it is the
// kept body of an unchanged page.
struct FetchedPage {
  Validators validators;
  FileChange change = FileChange::kNew;  // kUnchanged, or decided when saved
};

// Each page's header goes to both records of its site, behind the log lines
// written so far (under the log lock, as they are).
void write_record_header(EngineState& state, std::mutex& log_lock, const std::string& address) {
  char when[128] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(when, sizeof when, kRecordTimeFormat, &local);
  std::string header = format(kRecordHeader, address.c_str(), when);
  if (header.size() > 1023) header.resize(1023);
  const std::string folder =
      save_folder_path(state.settings, site_folder_for(state.settings, state.site_folder_name.view()), {});
  std::lock_guard lock(log_lock);
  state.records.append(0, folder + "/" + kDownloadRecordFile, header);
  state.records.append(1, folder + "/" + kSaveRecordFile, header);
}

// Reads the whole body into the page buffer.
PageOutcome read_page(PageWork& work, HttpClient& http) {
  std::string& page = work.page_buffer;
  page.clear();
  char block[kPageBlock];
  int64_t n = 0;
  while ((n = timed_read(http, block, kPageBlock, work.page_busy_since)) > 0) {
    if (page.size() + static_cast<std::size_t>(n) > kPageBodyMax)
      return PageOutcome::failed(FailReason::kSizeBound, "page too large");
    page.append(block, static_cast<std::size_t>(n));
  }
  if (n < 0 || stopped()) return network_failure(http, true);
  return PageOutcome::done();
}

// A body fetched ahead while the page before worked (see page_prefetch.h); one
// a lane is fetching still is awaited.
std::optional<PageOutcome> from_session_cache(const PageParts& run, const std::string& address, Owner& owner,
                                              std::string& final_address, FetchedPage& fetched) {
  EngineState& state = run.state;
  withdraw_page_prefetch(state, address);
  // A lane that has begun this body hands it over however long it takes: its
  // own transfer ends when no bytes come for the network time-out.
  const std::optional<SessionCache::Entry> hit = state.cache.find_when_fetched(address);
  if (!hit) return std::nullopt;
  if (!hit->ok()) {
    owner.log(format(kHttpErrorLine, address.c_str(), hit->status), kDownloadLog);
    return PageOutcome::failed(FailReason::kHttpStatus, format("HTTP %ld", hit->status), hit->status);
  }
  if (hit->length > static_cast<int64_t>(kPageBodyMax) || !state.cache.read(*hit, run.page->page_buffer))
    return std::nullopt;
  // No page reads this body again: its room in the cache goes back now.
  state.cache.drop(address);
  final_address = hit->final_url;
  fetched.validators = state.cache.validators(address);
  return PageOutcome::done();
}

// The site a page of address is saved under, before save_page sets it.
std::optional<std::string> site_name_for(const PageParts& run, const std::string& address) {
  const std::optional<PageAddressSplit> split = split_page_address(address);
  if (!split || split->host.empty()) return std::nullopt;
  return run.queue.page_names_site() ? site_name_rule(split->host) : run.state.site_name.str();
}

// What an earlier run left of the page, found before it is fetched.
EarlierPage earlier_page_of(const PageParts& run, const std::string& address, bool with_body) {
  if (!run.page->job.kinds[kPages]) return {};
  const std::optional<std::string> site_name = site_name_for(run, address);
  if (!site_name) return {};
  return earlier_page(run.state.names, run.state.settings, address, *site_name, with_body);
}

// The server no longer has a page the copy holds: the copy keeps it.
PageOutcome page_gone(Owner& owner, const std::string& address, const std::string& path, long status) {
  report_gone(owner, address, path, status, true);
  return PageOutcome::silent();
}

PageOutcome fetch_page_body(EngineState& state, PageWork& page, const std::string& address, Owner& owner,
                            std::string& final_address, EarlierPage& earlier, FetchedPage& fetched) {
  HttpClient http;
  HttpOptions options;
  options.extra_ca_file = state.extra_ca_file;
  options.share = &state.http_share;
  options.connections = &state.page_connections;
  options.received = &state.bytes_received;
  options.busy_clock = &page.page_busy_since;
  add_condition_headers(earlier.validators, options.headers);
  // Prompt timing shares the transfers with the lanes fetching ahead.
  const TransferGate::Pass pass = state.transfers.enter_for_page();
  if (!pass) return PageOutcome::silent();
  page.page_busy_since.store(now_seconds());
  const bool opened = http.open(address, options);
  page.page_busy_since.store(0);
  if (!opened) return network_failure(http, false);
  const long status = http.status();
  if (status == 304 && !earlier.validators.empty()) {
    page.page_buffer = std::move(earlier.body.bytes);
    final_address = earlier.body.final_url.empty() ? address : earlier.body.final_url;
    fetched.change = FileChange::kUnchanged;
    fetched.validators = earlier.validators;
    return PageOutcome::done();
  }
  if ((status == 404 || status == 410) && !earlier.path.empty() && file_size_of(earlier.path) > 0)
    return page_gone(owner, address, earlier.path, status);
  if (status >= 400) {
    owner.log(format(kHttpErrorLine, address.c_str(), status), kDownloadLog);
    return PageOutcome::failed(FailReason::kHttpStatus, format("HTTP %ld", status), status);
  }
  if (PageOutcome read = read_page(page, http); !read.handed_over) return read;
  if (page.page_buffer.empty()) {
    owner.log(kPageEmptyLine, kDownloadLog);
    return PageOutcome::failed(FailReason::kEmpty, "empty page");
  }
  final_address = http.effective_url();
  if (final_address.empty()) final_address = address;
  fetched.validators = {http.etag(), http.last_modified()};
  return PageOutcome::done();
}

// Names the site of the page at address and makes its folder, with the
// record files' headers and (make_kind_folders) the folders of the kinds
// chosen. Answers the site folder; nullopt for an address without a host.
std::optional<std::string> enter_site(const PageParts& run, const std::string& address, bool make_kind_folders) {
  EngineState& state = run.state;
  PageWork& page = *run.page;
  const JobRecord& job = page.job;
  // Naming strings come from this page or the page does not run: a page never
  // works with the names of the page before it.
  const std::optional<PageAddressSplit> split = split_page_address(address);
  if (!split || split->host.empty()) return std::nullopt;
  page.host_name.set(split->host);
  // Every address of a list is a start page of its own: its pages must not
  // land in the folder of whatever site was crawled before.
  if (run.queue.page_names_site()) state.site_name.set(site_name_rule(split->host));
  page.base_address.set(split->base);
  page.page_folder_address.set(split->page_folder);

  const EffectiveSettings& settings = state.settings;
  {
    // The log reads the site folder name (for its record files) on other threads.
    std::lock_guard lock(run.log_lock);
    state.site_folder_name.set(site_folder_name_of(settings, address, state.site_name.view()));
  }
  std::string site(site_folder_for(settings, state.site_folder_name.view()));
  make_save_folder(settings, {}, {});
  if (!site.empty()) {
    make_save_folder(settings, site, {});
    write_record_header(state, run.log_lock, address);
  }
  if (make_kind_folders && settings.layout != SaveLayout::kSite)
    for (Kind kind : kFolderCreationOrder)
      if (job.kinds[kind]) make_save_folder(settings, site, kKinds[kind].folder);
  return site;
}

// The address taken as one file, as it is: streamed to disk by a worker (a
// partial an earlier run left is continued), saved where the page would be.
PageOutcome save_single_file(const PageParts& run, const std::string& address) {
  EngineState& state = run.state;
  PageWork& page = *run.page;
  const std::optional<std::string> site = enter_site(run, address, false);
  if (!site) return PageOutcome::failed(FailReason::kOther, "address without a host");
  auto places = std::make_shared<const FilePlaces>(FilePlaces{state.names, state.settings, *site});
  auto plan = std::make_shared<PagePlan>();
  plan->page_url = std::string(without_fragment(address));
  plan->places = places;
  PlannedFile& file = plan->files.emplace_back();
  file.url = plan->page_url;
  file.file_class = FileClass::kNone;  // no kind's size limits: the user asked for this file
  // The server's own name: in the site layout where the server has it, else
  // beside the pages in the site folder (never renamed as a page).
  file.place = state.settings.layout == SaveLayout::kSite ? places->file(plan->page_url, FileClass::kNone, false, false)
                                                          : places->page(plan->page_url);
  plan->page_path = file.place;
  make_folders_for(state.settings, file.place);
  auto job = std::make_unique<ResourceJob>();
  job->address = file.url;
  job->owner = page.job.owner;
  job->plan = plan;
  job->file = &file;
  // The worker reports the file's fate; the driver waits for it as for any worker.
  if (dispatch_to_free_slot(run, 1, std::move(job)) != Dispatch::kStarted)
    return stopped() ? PageOutcome::silent() : PageOutcome::failed(FailReason::kOther, "could not start a thread");
  return PageOutcome::done();
}

// The saved page's text and files begin: its text thread and its link thread.
PageOutcome start_page_work(const PageParts& run, const FilePlaces& places, const std::string& page_key,
                            const std::string& full) {
  EngineState& state = run.state;
  PageWork& page = *run.page;
  const JobRecord& job = page.job;
  if (stopped()) return PageOutcome::silent();
  if (job.kinds[kText]) {
    page.text_path = places.text(page_key, job.kinds[kPages] ? full : std::string());
    make_folders_for(state.settings, page.text_path);
  }
  page.text_start.set();
  page.link_start.set();
  if (job.kinds[kText]) {
    auto text = start_counted(run.threads, state.work, [run] { text_thread(run.state, *run.page, run.timings); });
    if (!text) return PageOutcome::failed(FailReason::kOther, "could not start a thread");
    page.text_thread.set(std::move(text));
  }
  auto link = start_counted(run.threads, state.work, [run] { link_thread(run); });
  if (!link) return PageOutcome::failed(FailReason::kOther, "could not start a thread");
  page.link_thread.set(std::move(link));
  return PageOutcome::done();
}

// Names the page, plans it, queues its links, saves it and hands it over.
PageOutcome save_page(const PageParts& run, const std::string& address, const std::string& final_address, Owner& owner,
                      const FetchedPage& fetched) {
  EngineState& state = run.state;
  PageWork& page = *run.page;
  const JobRecord& job = page.job;
  const std::optional<std::string> site = enter_site(run, address, true);
  if (!site) return PageOutcome::failed(FailReason::kOther, "address without a host");
  const EffectiveSettings& settings = state.settings;
  const std::string without_scheme =
      address.substr(static_cast<std::size_t>(prefix_match(address.c_str(), kSchemeList)));

  // The page's own place first: the references it gets are relative to it.
  auto places = std::make_shared<const FilePlaces>(FilePlaces{state.names, settings, *site});
  const std::string page_key(without_fragment(address));
  const std::string full = job.kinds[kPages] ? places->page(page_key) : places->page_folder(page_key) + "/";
  state.partials.enter(full);
  page.plan = plan_page(page.page_buffer, final_address, job.kinds, places, full);
  // A page that says "nofollow" (or "none") has its links left alone.
  if (!(state.http_share.obeys_robots() && page_forbids_following(page.page_buffer)))
    link_queueing(*page.plan, state, run.queue, address);
  if (stopped()) return PageOutcome::silent();
  owner.log(format(kDownloadingLine, without_scheme.c_str()), kDownloadLog);

  bool keep_body = false;
  if (job.kinds[kPages]) {
    // The page's bytes as received, but for the references the plan changes.
    const std::string saved = apply_edits(page.page_buffer, page.plan->page_edits);
    const bool unchanged = fetched.change == FileChange::kUnchanged;
    const FileChange change =
        unchanged ? FileChange::kUnchanged : (file_size_of(full) > 0 ? FileChange::kUpdated : FileChange::kNew);
    // An unchanged page planned as before is not written again.
    const bool same = unchanged && file_holds(full, saved);
    make_folders_for(settings, full);
    OutputFile out;
    if (!same) out.open(full, OutputFile::Mode::kBinary);
    // Counted only once the bytes are on disk: a full disk shows up at the close.
    if (!same && (!out.is_open() || !out.write(saved) || !out.close())) {
      // A page the disk refused is counted failed and reported where it is counted.
      out.discard();
      if (out.error() == 0) return PageOutcome::failed(FailReason::kWriteError, "cannot create " + full);
      count_failed_file(state, job.owner, out);
      return PageOutcome::silent();
    }
    if (stopped()) return PageOutcome::silent();
    page.plan->note_saved_referrer(full, false);
    state.names.note_saved(page_key, full, fetched.validators);
    keep_body = !fetched.validators.empty() && !unchanged;
    {
      std::lock_guard lock(state.saved_pages_lock);
      state.saved_pages.push_back(
          {std::string(without_fragment(address)), std::string(without_fragment(final_address)), full});
    }
    page.saved_path = full;
    owner.file_saved({address, full, same ? 0 : static_cast<int64_t>(saved.size()), true, change, saved, {}});
    owner.log(format(change == FileChange::kNew       ? kSavedToLine
                     : change == FileChange::kUpdated ? kUpdatedLine
                                                      : kUnchangedLine,
                     full.c_str()),
              kSaveLog);
    owner.log(kPageDoneLine, kDownloadLog);
  }

  const PageOutcome started = start_page_work(run, *places, page_key, full);
  // The body as received is kept for the next update once the page's text and
  // files are under way: they do not wait for it.
  if (keep_body) state.names.keep_body(page_key, full, {without_fragment(final_address), page.page_buffer});
  if (!started.handed_over) return started;
  // While this page's files download, the next queued pages are fetched ahead
  // (asking, as this thread does, only whether a saved one changed).
  if (!state.classic_timing() && !stopped()) start_page_prefetch(run, job.owner, job.kinds);
  return started;
}

PageOutcome fetch_and_save_page(const PageParts& run, const std::string& address, Owner& owner) {
  EngineState& state = run.state;
  owner.log(format(kPageStartLine, address.c_str()), kDownloadLog);
  if (state.single_file) return save_single_file(run, address);

  std::string final_address;
  FetchedPage fetched;
  state.transfers.set_capacity(state.settings.thread_count);
  if (const std::optional<PageOutcome> cached = from_session_cache(run, address, owner, final_address, fetched)) {
    if (!cached->handed_over) return *cached;
    // A body fetched ahead that came with the validators the copy has on
    // record (the server said 304, or sent the same version) is the copy's own.
    const EarlierPage earlier = earlier_page_of(run, address, false);
    if (!earlier.validators.empty() && same_validators(earlier.validators, fetched.validators))
      fetched.change = FileChange::kUnchanged;
  } else {
    EarlierPage earlier = earlier_page_of(run, address, true);
    if (PageOutcome body = fetch_page_body(state, *run.page, address, owner, final_address, earlier, fetched);
        !body.handed_over)
      return body;
  }
  return save_page(run, address, final_address, owner, fetched);
}

}  // namespace

void page_thread(const PageParts& run) {
  const JobRecord& job = run.page->job;
  if (job.address.empty() || !job.owner) return;
  const std::string& address = job.address;
  const PageOutcome outcome = fetch_and_save_page(run, address, *job.owner);
  // The one way out of a failed page: whatever it started is stopped.
  if (outcome.handed_over) return;
  stop_other_engine_threads(run.state, *run.page);
  if (!outcome.reason.empty()) job.owner->file_failed({address, outcome.why, outcome.reason, outcome.status, true});
}

}  // namespace pagehaul
