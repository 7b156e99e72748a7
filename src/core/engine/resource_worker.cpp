#include "engine/resource_worker.h"

#include <sys/stat.h>

#include <optional>

#include "base/file_bytes.h"
#include "base/format.h"
#include "base/matching.h"
#include "base/output_file.h"
#include "engine/engine_parts.h"
#include "engine/engine_texts.h"
#include "engine/http_client.h"
#include "engine/owner.h"
#include "engine/page_plan.h"
#include "engine/page_prefetch.h"
#include "engine/page_work.h"
#include "engine/partial_files.h"
#include "engine/save_paths.h"
#include "engine/session_cache.h"
#include "engine/thread_control.h"
#include "engine/timed_read.h"
#include "engine/url_resolve.h"

namespace pagehaul {

namespace {

constexpr int64_t kKilobyte = 1024;
constexpr int64_t kMegabyte = 1'048'576;

bool stopped() { return current_stop_token().stop_requested(); }
bool is_active_limit(int32_t limit) { return limit >= 1 && limit <= 999; }

// How one worker ended. A failed file carries its reason to the owner, once;
// a silent failure is a stop, or a failure already reported where it happened.
struct Outcome {
  enum Kind { kSaved, kSkipped, kFailed } kind = kFailed;
  FailReason why = FailReason::kOther;
  std::string reason;
  long status = 0;
  static Outcome saved() { return {kSaved, FailReason::kOther, {}, 0}; }
  static Outcome skipped() { return {kSkipped, FailReason::kOther, {}, 0}; }
  static Outcome failed(FailReason why, std::string text, long status = 0) {
    return {kFailed, why, std::move(text), status};
  }
  static Outcome silent() { return {kFailed, FailReason::kOther, {}, 0}; }
};

// A transfer that failed: cut once its answer had begun, unreachable before.
Outcome network_failure(HttpClient& http, bool answer_begun) {
  if (stopped()) return Outcome::silent();
  if (http.refused_by_robots()) return Outcome::failed(FailReason::kRobots, http.failure_reason());
  return Outcome::failed(answer_begun ? FailReason::kTransferCut : FailReason::kConnection, http.failure_reason());
}

// Logs the picture limit line when a limit applies; answers whether the
// resource is skipped.
bool skipped_by_size(const EngineState& state, Owner& owner, FileClass c, int32_t size) {
  const EffectiveSettings& s = state.settings;
  auto over = [&](int32_t limit, int64_t unit) { return is_active_limit(limit) && size > limit * unit; };
  auto under = [&](int32_t limit, int64_t unit) { return is_active_limit(limit) && size < limit * unit; };
  switch (c) {
    case FileClass::kMusic:
      return over(s.audio_max_mb, kMegabyte) || under(s.audio_min_mb, kMegabyte);
    case FileClass::kFlash:
    case FileClass::kVideo:
      return over(s.video_max_mb, kMegabyte) || under(s.video_min_mb, kMegabyte);
    case FileClass::kPicture:
      if (over(s.picture_max_kb, kKilobyte)) {
        if (!stopped()) owner.log(format(kPictureTooLargeLine, s.picture_max_kb), kDownloadLog);
        return true;
      }
      if (under(s.picture_min_kb, kKilobyte)) {
        if (!stopped()) owner.log(format(kPictureTooSmallLine, s.picture_min_kb), kDownloadLog);
        return true;
      }
      return false;
    case FileClass::kSupport:
    case FileClass::kNone:
      break;
  }
  return false;
}

// A file that failed never takes its name. One the disk refused is counted failed
// and said once (count_failed_file, which also reports it): its outcome carries
// no reason of its own then.
Outcome abandon(EngineState& state, Owner& owner, OutputFile& out, Outcome why) {
  out.discard();
  if (out.error() == 0) return why;
  count_failed_file(state, &owner, out);
  return Outcome::silent();
}

// Writes bytes to path whole, unless the file there holds them already.
// existed: whether a file had the name when the file's change was decided (a
// new file is not read first).
Outcome write_whole(EngineState& state, Owner& owner, const std::string& path, const std::string& bytes, bool existed) {
  if (existed && file_holds(path, bytes)) return Outcome::saved();
  // The kind folders exist already; the site's own folders are made as files arrive.
  make_folders_for(state.settings, path);
  OutputFile out(path, OutputFile::Mode::kBinary);
  if (!out.is_open() || !out.write(bytes) || !out.close())
    return abandon(state, owner, out, Outcome::failed(FailReason::kWriteError, "cannot write " + path));
  return Outcome::saved();
}

Outcome stream_to(HttpClient& http, OutputFile& out, char* buffer, int64_t n, WorkerSlot& slot, int64_t& written) {
  while (n > 0) {
    if (stopped()) return Outcome::silent();
    if (out.write(buffer, static_cast<std::size_t>(n)) != static_cast<std::size_t>(n))
      return Outcome::failed(FailReason::kWriteError, "cannot write " + out.path());
    written += n;
    n = timed_read(http, buffer, kSlotContentMax, slot.busy_since);
  }
  if (n < 0) return network_failure(http, true);
  return Outcome::saved();
}

// A stylesheet is gathered whole; it is rewritten and saved when its turn comes.
Outcome gather_stylesheet(HttpClient& http, char* buffer, int64_t n, WorkerSlot& slot, FetchedStylesheet& out) {
  while (n > 0) {
    if (out.css.size() + static_cast<std::size_t>(n) > kStylesheetMax)
      return Outcome::failed(FailReason::kSizeBound, "stylesheet too large");
    out.css.append(buffer, static_cast<std::size_t>(n));
    n = timed_read(http, buffer, kSlotContentMax, slot.busy_since);
  }
  if (n < 0 || stopped()) return network_failure(http, true);
  return Outcome::saved();
}

Outcome http_error(Owner& owner, const std::string& address, long status) {
  owner.log(format(kHttpErrorLine, address.c_str(), status), kDownloadLog);
  return Outcome::failed(FailReason::kHttpStatus, format("HTTP %ld", status), status);
}

bool size_skips(EngineState& state, Owner& owner, const PlannedFile& file, int64_t size) {
  return size > 0 && static_cast<int32_t>(size) > 0 &&
         skipped_by_size(state, owner, file.file_class, static_cast<int32_t>(size));
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The save log's line for a file and what it did to the copy.
void log_change(Owner& owner, FileChange change, const std::string& path) {
  switch (change) {
    case FileChange::kNew:
      owner.log(format(kSavedToLine, path.c_str()), kSaveLog);
      break;
    case FileChange::kUpdated:
      owner.log(format(kUpdatedLine, path.c_str()), kSaveLog);
      break;
    case FileChange::kUnchanged:
      owner.log(format(kUnchangedLine, path.c_str()), kSaveLog);
      break;
    case FileChange::kGone:
      break;  // said with its status where the answer came
  }
}

Outcome saved_to(EngineState& state, Owner& owner, const std::string& address, const std::string& save_path,
                 int64_t bytes, FileChange change, const Validators* validators = nullptr) {
  if (validators)
    state.names.note_saved(address, save_path, *validators);
  else
    state.names.note_saved(address, save_path);
  owner.file_saved({address, save_path, bytes, false, change, {}, {}});
  log_change(owner, change, save_path);
  return Outcome::saved();
}

// The server no longer has a file the copy holds: the copy keeps it, and the
// records say so; the page's reference to it stays local.
Outcome gone(Owner& owner, const std::string& address, const std::string& save_path, long status) {
  report_gone(owner, address, save_path, status, false);
  return Outcome::saved();
}

bool is_gone_status(long status) { return status == 404 || status == 410; }

// A file an earlier page of the session fetched: the same answer, without the server.
Outcome from_session_cache(EngineState& state, Owner& owner, const PlannedFile& file, const std::string& address,
                           const SessionCache::Entry& hit, const std::string& save_path,
                           FetchedStylesheet& stylesheet) {
  if (!hit.ok()) return http_error(owner, address, hit.status);
  if (size_skips(state, owner, file, hit.size)) return Outcome::skipped();
  // A stylesheet is only gathered here; it is saved in its turn (save_stylesheet).
  std::optional<SessionCache::SaveTurn> turn;
  if (!file.stylesheet) turn.emplace(state.cache, save_path);
  // Saved under this very name by an earlier page: nothing to read or write.
  // Nothing changes on disk: counted unchanged.
  if (!file.stylesheet && state.cache.saved_at(save_path, address))
    return saved_to(state, owner, address, save_path, hit.length, FileChange::kUnchanged);
  const Validators validators = state.cache.validators(address);
  std::string bytes;
  if (!state.cache.read(hit, bytes)) return Outcome::failed(FailReason::kOther, "session cache unreadable");
  if (file.stylesheet) {
    stylesheet.css = std::move(bytes);
    stylesheet.css_url = hit.final_url;
    stylesheet.validators = validators;
    // Saved by an earlier page of this session: the same bytes once more.
    if (state.cache.saved_at(save_path, {}))
      stylesheet.change = FileChange::kUnchanged;
    else
      stylesheet.change = is_regular_file(save_path) ? FileChange::kUpdated : FileChange::kNew;
    return Outcome::saved();
  }
  const FileChange change = is_regular_file(save_path) ? FileChange::kUpdated : FileChange::kNew;
  if (const Outcome written = write_whole(state, owner, save_path, bytes, change != FileChange::kNew);
      written.kind != Outcome::kSaved)
    return written;
  state.cache.note_saved(save_path, address);
  return saved_to(state, owner, address, save_path, static_cast<int64_t>(bytes.size()), change, &validators);
}

// The partial an earlier transfer of address left beside save_path, when it
// can be continued: the server is then asked for the rest only (Range), and
// only while the file is the one the partial began (If-Range). Without
// anything to check that by, the partial is trusted only when the user asked
// to continue a download; otherwise it is started anew.
std::optional<LeftPartial> partial_to_continue(EngineState& state, const std::string& address,
                                               const std::string& save_path) {
  LeftPartial left;
  if (!state.partials.left(address, save_path, left)) return std::nullopt;
  if (left.validator.empty() && !state.single_file) return std::nullopt;
  return left;
}

void add_range_headers(const LeftPartial& left, std::vector<std::string>& headers) {
  headers.push_back("Range: bytes=" + std::to_string(left.size) + "-");
  if (!left.validator.empty()) headers.push_back("If-Range: " + left.validator);
}

// The answer holds the rest of the partial: from its very next byte, as the
// server keeps it (a compressed body's bytes are not the ones on disk).
bool continues_partial(const HttpClient& http, const LeftPartial& left) {
  return http.status() == 206 && http.range_start() == left.size && !http.encoded();
}

// Ends a transfer that broke off: what it wrote stays as the file's partial
// when a later transfer can continue it (and will find it: on record), else it goes.
Outcome abandon_transfer(EngineState& state, Owner& owner, OutputFile& out, const HttpClient& http,
                         const std::string& validator, bool on_record, int64_t on_disk, Outcome why) {
  const bool can_continue = on_record && !http.encoded() && (!validator.empty() || state.single_file);
  if (out.partial() && can_continue && on_disk > 0 && out.error() == 0 && why.why != FailReason::kWriteError) {
    out.keep_partial();
    return why;
  }
  return abandon(state, owner, out, why);
}

Outcome from_network(EngineState& state, Owner& owner, const PlannedFile& file, const std::string& address,
                     WorkerSlot& slot, const std::string& save_path, FetchedStylesheet& stylesheet) {
  char* buffer = slot.buffer.get();
  HttpOptions options;
  options.extra_ca_file = state.extra_ca_file;
  options.share = &state.http_share;
  options.connections = &slot.connections;
  options.received = &state.bytes_received;
  options.busy_clock = &slot.busy_since;
  options.headers = request_headers_for(file, address);
  // A file an earlier run saved is asked for only if it changed. A stylesheet
  // is asked so only when its body is kept: an unchanged one is rewritten from it.
  Validators known = state.names.validators(address, save_path);
  KeptBody kept;
  if (file.stylesheet && !known.empty() && !state.names.kept_body(address, save_path, kept)) known = {};
  add_condition_headers(known, options.headers);
  // Stylesheets are gathered in memory: only files streamed to disk go on.
  std::optional<LeftPartial> left;
  if (!file.stylesheet) left = partial_to_continue(state, address, save_path);
  const std::vector<std::string> whole_file_headers = options.headers;
  if (left) add_range_headers(*left, options.headers);

  // Prompt timing shares the transfers with the pages fetched ahead; waiting
  // here is not a blocked network call (busy_since is not yet set).
  const TransferGate::Pass pass = state.transfers.enter_for_page();
  if (!pass) return Outcome::silent();
  HttpClient http;
  slot.busy_since.store(now_seconds());  // stays set through the size query
  if (!http.open(address, options)) return network_failure(http, false);
  if (left && !continues_partial(http, *left)) {
    // A range the server cannot give as asked (one from another byte, a
    // compressed one, none at all: 416) is no use: the whole file is asked for.
    const long answer = http.status();
    left.reset();
    if (answer == 206 || answer == 416) {
      http.close();
      options.headers = whole_file_headers;
      if (!http.open(address, options)) return network_failure(http, false);
    }
  }
  const long status = http.status();
  if (status == 304 && !known.empty()) {
    // The copy's file is the server's: a partial of some other version is no use.
    OutputFile::remove_partial(save_path);
    // The pages after this one that name the file take it from the session
    // cache, as one fetched whole: the server is asked once a session.
    if (!file.stylesheet) {
      state.cache.keep_file(address, address, -1, save_path);
      state.cache.note_saved(save_path, address);
      return saved_to(state, owner, address, save_path, 0, FileChange::kUnchanged);
    }
    stylesheet.css = std::move(kept.bytes);
    stylesheet.css_url = kept.final_url.empty() ? address : kept.final_url;
    state.cache.keep_bytes(address, stylesheet.css_url, -1, stylesheet.css);
    state.cache.keep_validators(address, known);
    stylesheet.validators = known;
    stylesheet.change = FileChange::kUnchanged;
    return Outcome::saved();
  }
  if (is_gone_status(status) && is_regular_file(save_path)) {
    OutputFile::remove_partial(save_path);
    if (file.stylesheet) stylesheet.change = FileChange::kGone;
    return gone(owner, address, save_path, status);
  }
  if (status >= 400) {
    state.cache.keep_error(address, status);
    return http_error(owner, address, status);
  }
  const Validators fresh{http.etag(), http.last_modified()};
  // A continued file's first bytes are on disk already: the answer is the rest.
  const int64_t kept_bytes = left ? left->size : 0;
  int64_t size = -1;
  if (!http.size(size)) size = -1;
  if (size >= 0) size += kept_bytes;
  if (size_skips(state, owner, file, size)) return Outcome::skipped();

  const int64_t n = timed_read(http, buffer, kSlotContentMax, slot.busy_since);
  if (n < 0 || stopped()) return network_failure(http, true);
  if (n == 0 && !left) return Outcome::failed(FailReason::kEmpty, "empty answer");
  if (!left && is_page_instead_of(file, buffer, n))
    return Outcome::failed(FailReason::kWrongContentType, "the server sent a page instead of the file");

  std::string final_url = http.effective_url();
  if (final_url.empty()) final_url = address;
  if (file.stylesheet) {
    const Outcome gathered = gather_stylesheet(http, buffer, n, slot, stylesheet);
    stylesheet.css_url = final_url;
    stylesheet.validators = fresh;
    stylesheet.change = is_regular_file(save_path) ? FileChange::kUpdated : FileChange::kNew;
    if (gathered.kind == Outcome::kSaved) {
      state.cache.keep_bytes(address, final_url, size, stylesheet.css);
      state.cache.keep_validators(address, fresh);
    }
    return gathered;
  }
  const FileChange change = is_regular_file(save_path) ? FileChange::kUpdated : FileChange::kNew;
  make_folders_for(state.settings, save_path);
  // What a later transfer continues this one with, on record before the first
  // byte: a kill from here on leaves a partial the next session knows of.
  const std::string validator = left ? left->validator : (http.encoded() ? std::string() : http.range_validator());
  const bool on_record = state.partials.begin(address, save_path, validator);
  // A partial nothing has on record would never be found again: such a file
  // is written under a name of its own, as any other new file.
  OutputFile out;
  if (!(on_record ? out.open_partial(save_path, kept_bytes) : out.open(save_path, OutputFile::Mode::kBinary)))
    return abandon(state, owner, out, Outcome::failed(FailReason::kWriteError, "cannot create " + save_path));
  int64_t bytes = 0;
  const Outcome written = stream_to(http, out, buffer, n, slot, bytes);
  if (written.kind != Outcome::kSaved)
    return abandon_transfer(state, owner, out, http, validator, on_record, kept_bytes + bytes, written);
  // Counted only once the last buffered bytes are on disk.
  if (!out.close())
    return abandon(state, owner, out, Outcome::failed(FailReason::kWriteError, "cannot write " + save_path));
  bytes += kept_bytes;
  if (left) owner.log(format(kContinuedLine, save_path.c_str(), static_cast<long long>(left->size)), kDownloadLog);
  state.cache.keep_file(address, final_url, size, save_path);
  state.cache.keep_validators(address, fresh);
  state.cache.note_saved(save_path, address);
  return saved_to(state, owner, address, save_path, bytes, change, &fresh);
}

// Where a planned file of the current page is saved.
const std::string& save_path_of(const EngineState&, const PlannedFile& file) { return file.place; }

Outcome fetch_resource(const PageParts& run, ResourceJob& job, WorkerSlot& slot, FetchedStylesheet& stylesheet) {
  EngineState& state = run.state;
  if (!job.file || !job.plan || !job.owner || !slot.buffer || job.address.empty() || job.file->place.empty())
    return Outcome::failed(FailReason::kOther, "no job");
  Owner& owner = *job.owner;
  const PlannedFile& file = *job.file;
  const std::string& address = job.address;

  const std::string save_path = save_path_of(state, file);
  stylesheet.save_path = save_path;
  if (stopped()) return Outcome::silent();
  owner.log(format(kDownloadingLine, url_file_name(address).c_str()), kDownloadLog);
  // A lane fetching a page ahead may be fetching this very file: its bytes are
  // awaited. Otherwise the claim makes the lanes leave the file to this worker.
  std::optional<SessionCache::Entry> hit = state.cache.find_when_fetched(address);
  if (!hit) {
    const SessionCache::Claim claim(state.cache, address);
    // A lane claimed it between the look and the claim: its bytes are awaited.
    if (!claim) hit = state.cache.find_when_fetched(address);
    if (!hit) return from_network(state, owner, file, address, slot, save_path, stylesheet);
  }
  return from_session_cache(state, owner, file, address, *hit, save_path, stylesheet);
}

void settle(PlannedFile& file, const Outcome& outcome, Owner* owner) {
  file.state.store(static_cast<int>(outcome.kind == Outcome::kSaved ? FileState::kSaved : FileState::kFailed));
  // A stop is no fault of the file; the watchdog reports the time-outs it ends;
  // a write the disk refused was reported where it happened (no reason here).
  if (outcome.kind == Outcome::kFailed && !outcome.reason.empty() && owner)
    owner->file_failed({file.url, outcome.why, outcome.reason, outcome.status, false});
}

// Rewrites and saves one stylesheet whose turn has come, and hands out the files it names.
Outcome save_stylesheet(const PageParts& run, const std::shared_ptr<PagePlan>& plan, const PlannedFile& file,
                        FetchedStylesheet& fetched, Owner& owner) {
  EngineState& state = run.state;
  // One the server no longer has stays as it is; its files are not asked for.
  if (fetched.change == FileChange::kGone) return Outcome::saved();
  const std::string rewritten = rewrite_stylesheet(fetched.css, fetched.css_url, fetched.save_path, *plan);
  // An unchanged one rewritten as before is not written again.
  const bool same = fetched.change == FileChange::kUnchanged && file_holds(fetched.save_path, rewritten);
  if (!same) {
    if (const Outcome written =
            write_whole(state, owner, fetched.save_path, rewritten, fetched.change != FileChange::kNew);
        written.kind != Outcome::kSaved)
      return written;
  }
  state.cache.note_saved(fetched.save_path, {});  // not the bytes any one address has
  state.names.note_saved(file.url, fetched.save_path, fetched.validators);
  if (!fetched.validators.empty() && fetched.change != FileChange::kUnchanged)
    state.names.keep_body(file.url, fetched.save_path, {fetched.css_url, fetched.css});
  plan->note_saved_referrer(fetched.save_path, true);
  owner.file_saved({fetched.css_url,
                    fetched.save_path,
                    same ? 0 : static_cast<int64_t>(rewritten.size()),
                    false,
                    fetched.change,
                    {},
                    {}});
  log_change(owner, fetched.change, fetched.save_path);
  if (!stopped() && !start_dispatcher_if_idle(run, plan))
    return Outcome::failed(FailReason::kOther, "could not start a thread");
  return Outcome::saved();
}

// Saves every stylesheet whose turn has come, in their fixed order, on whichever
// worker brings in the one that was awaited.
void commit_stylesheets(const PageParts& run, const std::shared_ptr<PagePlan>& plan, Owner& owner) {
  FetchedStylesheet fetched;
  while (PlannedFile* file = plan->take_stylesheet_to_commit(fetched)) {
    const Outcome outcome = fetched.ok ? save_stylesheet(run, plan, *file, fetched, owner)
                                       : Outcome::failed(fetched.why, fetched.reason, fetched.status);
    settle(*file, outcome, &owner);
    plan->commit_done();
  }
}

// The one way out of a job: the plan learns the file's fate (a stylesheet waits
// for its turn to be saved).
void finish_job(const PageParts& run, ResourceJob& job, const Outcome& outcome, FetchedStylesheet& stylesheet) {
  if (!job.file) return;
  if (job.file->stylesheet && job.plan && job.owner) {
    stylesheet.ok = outcome.kind == Outcome::kSaved;
    stylesheet.why = outcome.why;
    stylesheet.reason = outcome.reason;
    stylesheet.status = outcome.status;
    job.plan->stylesheet_fetched(job.file, std::move(stylesheet));
    commit_stylesheets(run, job.plan, *job.owner);
    return;
  }
  settle(*job.file, outcome, job.owner);
}

}  // namespace

bool is_page_instead_of(const PlannedFile& file, const char* first_bytes, int64_t n) {
  if (file.file_class == FileClass::kSupport || file.file_class == FileClass::kNone) return false;
  if (url_extension(file.url) == "svg") return false;
  std::string head(first_bytes, static_cast<std::size_t>(std::min<int64_t>(n, 16)));
  return prefix_match(head.c_str(), kHtmlTag) == 6 || prefix_match(head.c_str(), kMarkupOpen) == 2;
}

void report_gone(Owner& owner, const std::string& address, const std::string& save_path, long status, bool page) {
  const std::string line = format(kGoneLine, address.c_str(), status, save_path.c_str());
  owner.log(line, kDownloadLog);
  owner.log(line, kSaveLog);
  owner.file_saved({address, save_path, 0, page, FileChange::kGone, {}, {}});
}

void add_condition_headers(const Validators& known, std::vector<std::string>& headers) {
  if (!known.etag.empty()) headers.push_back("If-None-Match: " + known.etag);
  if (!known.last_modified.empty()) headers.push_back("If-Modified-Since: " + known.last_modified);
}

std::vector<std::string> request_headers_for(const PlannedFile& file, const std::string& address) {
  std::vector<std::string> headers;
  if (file.file_class == FileClass::kPicture)
    for (const char* line : kPictureRequestHeaders) headers.push_back(format(line, address.c_str()));
  return headers;
}

void resource_worker(const PageParts& run, std::unique_ptr<ResourceJob> job) {
  if (!job) return;
  WorkerSlot& slot = run.state.slots[job->slot % kWorkerSlotCount];
  FetchedStylesheet stylesheet;
  const Outcome outcome = fetch_resource(run, *job, slot, stylesheet);
  slot.busy_since.store(0);  // the slot is free for the watchdog
  finish_job(run, *job, outcome, stylesheet);
}

bool serve_from_session_cache(const PageParts& run, ResourceJob& job) {
  EngineState& state = run.state;
  if (!job.file || !job.plan || !job.owner) return false;
  const std::optional<SessionCache::Entry> hit = state.cache.find(job.address);
  if (!hit) return false;
  const PlannedFile& file = *job.file;
  FetchedStylesheet stylesheet;
  stylesheet.save_path = save_path_of(state, file);
  job.owner->log(format(kDownloadingLine, url_file_name(job.address).c_str()), kDownloadLog);
  const Outcome outcome =
      from_session_cache(state, *job.owner, file, job.address, *hit, stylesheet.save_path, stylesheet);
  finish_job(run, job, outcome, stylesheet);
  return true;
}

void resource_dispatcher(const PageParts& run, std::shared_ptr<PagePlan> plan) {
  EngineState& state = run.state;
  Owner* owner = run.page->job.owner;
  if (!plan || !owner) {
    if (plan) plan->release_dispatcher();
    return;
  }
  // Every free slot takes follow-on files; classic timing keeps them to slot 0.
  const int slot_count = state.classic_timing() ? 1 : state.settings.thread_count;
  // next_undispatched marks the dispatcher idle when the list is worked off.
  while (PlannedFile* file = plan->next_undispatched()) {
    if (stopped()) {
      plan->release_dispatcher();
      return;
    }
    auto job = std::make_unique<ResourceJob>();
    job->address = file->url;
    job->owner = owner;
    job->origin = 1;
    job->number = file->number;
    job->plan = plan;
    job->file = file;
    if (serve_from_session_cache(run, *job)) continue;
    if (dispatch_to_free_slot(run, slot_count, std::move(job)) != Dispatch::kStarted) {
      plan->release_dispatcher();
      return;
    }
  }
}

bool start_dispatcher_if_idle(const PageParts& run, const std::shared_ptr<PagePlan>& plan) {
  if (!plan->claim_dispatcher()) return true;
  auto dispatcher = start_counted(run.threads, run.state.work, [run, plan] { resource_dispatcher(run, plan); });
  if (!dispatcher) {
    plan->release_dispatcher();
    return false;
  }
  run.page->dispatcher_thread.set(std::move(dispatcher));
  return true;
}

Dispatch dispatch_to_free_slot(const PageParts& run, int slot_count, std::unique_ptr<ResourceJob> job) {
  EngineState& state = run.state;
  if (slot_count < 1 || slot_count > kWorkerSlotCount) slot_count = kWorkerSlotCount;
  for (;;) {
    // Read before looking: a worker that ends while we look still wakes the wait below.
    const uint64_t ends_seen = state.work.ends();
    {
      std::lock_guard lock(state.slot_lock);
      for (int i = 0; i < slot_count; ++i) {
        WorkerSlot& slot = state.slots[i];
        if (slot.thread.running()) continue;
        job->slot = static_cast<uint8_t>(i);
        slot.address.set(job->address);
        auto holder = std::make_shared<std::unique_ptr<ResourceJob>>(std::move(job));
        auto worker =
            start_counted(run.threads, state.work, [run, holder] { resource_worker(run, std::move(*holder)); });
        if (!worker) return Dispatch::kCreateFailed;
        slot.thread.set(std::move(worker));
        return Dispatch::kStarted;
      }
    }
    if (state.classic_timing()) {
      if (current_stop_token().sleep_for(run.timings.slot_poll)) return Dispatch::kStopped;
    } else {
      // Woken by the end of any engine work; a stop is seen within one poll.
      state.work.wait_end_after(ends_seen, run.timings.slot_poll);
      if (current_stop_token().stop_requested()) return Dispatch::kStopped;
    }
  }
}

}  // namespace pagehaul
