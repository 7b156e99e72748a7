#include "engine/page_prefetch.h"

#include <unistd.h>

#include "base/file_bytes.h"
#include "engine/address_naming.h"
#include "engine/auto_reset_event.h"
#include "engine/earlier_copy.h"
#include "engine/engine_parts.h"
#include "engine/http_client.h"
#include "engine/lookahead_job.h"
#include "engine/owner.h"
#include "engine/page_plan.h"
#include "engine/resource_worker.h"

namespace pagehaul {

static_assert(kLookaheadLanes <= LookaheadTasks::kMaxLanes, "a busy mark per lane");

void LookaheadTasks::push_body(Task task) {
  std::lock_guard lock(mutex_);
  closed_ = false;
  tasks_.insert(tasks_.begin() + static_cast<std::ptrdiff_t>(bodies_), std::move(task));
  ++bodies_;
}

void LookaheadTasks::push_files(std::deque<Task> files) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  tasks_.insert(tasks_.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
}

bool LookaheadTasks::take(std::size_t lane, Task& task) {
  std::lock_guard lock(mutex_);
  if (tasks_.empty()) {
    busy_[lane] = false;
    return false;
  }
  task = std::move(tasks_.front());
  tasks_.pop_front();
  if (bodies_ > 0) --bodies_;
  return true;
}

std::vector<std::size_t> LookaheadTasks::lanes_to_start(std::size_t lane_count) {
  std::lock_guard lock(mutex_);
  std::vector<std::size_t> lanes;
  std::size_t busy = 0;
  for (std::size_t i = 0; i < lane_count; ++i) busy += busy_[i] ? 1 : 0;
  for (std::size_t i = 0; i < lane_count && busy + lanes.size() < tasks_.size(); ++i) {
    if (busy_[i]) continue;
    busy_[i] = true;
    lanes.push_back(i);
  }
  return lanes;
}

bool LookaheadTasks::withdraw_body(const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto bodies_end = tasks_.begin() + static_cast<std::ptrdiff_t>(bodies_);
  for (auto it = tasks_.begin(); it != bodies_end; ++it) {
    if (it->job->address == address) {
      tasks_.erase(it);
      --bodies_;
      return true;
    }
  }
  return false;
}

std::deque<LookaheadTasks::Task> LookaheadTasks::clear() {
  std::lock_guard lock(mutex_);
  std::deque<Task> dropped;
  dropped.swap(tasks_);
  bodies_ = 0;
  closed_ = true;
  return dropped;
}

void LookaheadTasks::release_lane(std::size_t lane) {
  std::lock_guard lock(mutex_);
  busy_[lane] = false;
}

namespace {

bool stopped() { return current_stop_token().stop_requested(); }

// The bytes of one answer as they arrive: held in memory up to kLookaheadFileMax
// and then moved on to a scratch file of the cache, so that an answer which
// named no length and turned out large is kept rather than asked for again.
class ArrivingBytes {
 public:
  explicit ArrivingBytes(const SessionCache& cache) : cache_(cache) {}
  ~ArrivingBytes() {
    if (fd_ >= 0) ::close(fd_);
  }
  ArrivingBytes(const ArrivingBytes&) = delete;
  ArrivingBytes& operator=(const ArrivingBytes&) = delete;

  bool append(const char* data, std::size_t n) {
    if (total_ + n > static_cast<std::size_t>(SessionCache::kFileMax)) return false;
    total_ += n;
    if (fd_ < 0 && held_.size() + n <= kLookaheadFileMax) {
      held_.append(data, n);
      return true;
    }
    if (fd_ < 0) {
      fd_ = cache_.open_scratch_file();
      if (fd_ < 0 || !write_all_bytes(fd_, held_)) return false;
      std::string().swap(held_);
    }
    return write_all_bytes(fd_, std::string_view(data, n));
  }
  std::size_t size() const { return total_; }
  // The bytes, when they are all in memory.
  const std::string* in_memory() const { return fd_ < 0 ? &held_ : nullptr; }
  int scratch_file() const { return fd_; }

 private:
  const SessionCache& cache_;
  std::string held_;
  int fd_ = -1;
  std::size_t total_ = 0;
};

// One address into the cache, as a page or worker would fetch it: its bytes or
// the error status it answered. An answer whose length says it is larger than
// kLookaheadFileMax is left alone, so a lane never holds its transfer long. Anything
// else that goes wrong (a broken transfer, a page where a picture was asked for)
// keeps nothing: the page's own fetch then meets it as it would have. Answers
// the bytes kept when they were few enough to hold in memory.
// The caller holds the address's claim.
std::string fetch_ahead(EngineState& state, HttpConnections& connections, const LookaheadJob& job,
                        const std::string& address, const PlannedFile* file, std::string* final_url_out) {
  const TransferGate::Pass pass = state.transfers.enter_for_lookahead();
  if (!pass) return {};
  HttpOptions options;
  options.extra_ca_file = job.extra_ca_file;
  options.share = &state.http_share;
  options.connections = &connections;
  options.received = &state.bytes_received;
  options.robots = HttpOptions::Robots::kAlways;
  // No watchdog times a lane: curl ends its transfer when no bytes come for the
  // network time-out, however long a slow body takes as a whole, so a page
  // waiting for these bytes never asks for them a second time.
  options.idle_timeout_ms = job.timeout_ms;
  if (file) options.headers = request_headers_for(*file, address);
  // A page or file the copy holds is asked for only if it changed, as the page
  // thread and the workers ask.
  Validators known;
  EarlierPage earlier;
  std::string saved_path;
  if (!file) {
    if (job.kinds[kPages]) earlier = earlier_page_ahead(state.names, job.settings, address, job.site_name);
    known = earlier.validators;
  } else {
    known = earlier_file(state.names, job.settings, job.address, job.site_name, address, saved_path);
    // An unchanged stylesheet is rewritten from its kept body: its worker asks for it.
    if (!known.empty() && file->stylesheet) return {};
  }
  add_condition_headers(known, options.headers);
  HttpClient http;
  if (!http.open(address, options)) return {};
  if (http.status() == 304 && !known.empty()) {
    if (file) {
      // Taken from the copy by the worker that saves it, as one it was told is unchanged.
      state.cache.keep_file(address, address, -1, saved_path);
      state.cache.note_saved(saved_path, address);
      return {};
    }
    std::string final_url = earlier.body.final_url.empty() ? address : earlier.body.final_url;
    state.cache.keep_bytes(address, final_url, -1, earlier.body.bytes);
    state.cache.keep_validators(address, known);
    if (final_url_out) *final_url_out = std::move(final_url);
    return std::move(earlier.body.bytes);
  }
  // One the server no longer has is left to its own fetch, which says so.
  if ((http.status() == 404 || http.status() == 410) && !known.empty()) return {};
  if (const long status = http.status(); status >= 400) {
    state.cache.keep_error(address, status);
    return {};
  }
  int64_t size = -1;
  if (!http.size(size)) size = -1;
  if (size > static_cast<int64_t>(kLookaheadFileMax)) return {};
  ArrivingBytes bytes(state.cache);
  char block[64 * 1024];
  int64_t n = 0;
  while ((n = http.read(block, sizeof block)) > 0) {
    if (bytes.size() == 0 && file && is_page_instead_of(*file, block, n)) return {};
    if (!bytes.append(block, static_cast<std::size_t>(n))) return {};
  }
  if (n < 0 || stopped() || bytes.size() == 0) return {};
  std::string final_url = http.effective_url();
  if (final_url.empty()) final_url = address;
  state.cache.keep_validators(address, {http.etag(), http.last_modified()});
  const std::string* held = bytes.in_memory();
  if (!held) {
    state.cache.keep_open_file(address, final_url, size, bytes.scratch_file());
    return {};
  }
  state.cache.keep_bytes(address, final_url, size, *held);
  if (final_url_out) *final_url_out = std::move(final_url);
  return *held;
}

void start_lanes(const EngineParts& parts);

// A page's body; its files are listed for the lanes, before later pages' bodies.
void fetch_body_ahead(const EngineParts& parts, HttpConnections& connections, const LookaheadTasks::Task& task) {
  EngineState& state = parts.state;
  const LookaheadJob& job = *task.job;
  std::string final_url;
  std::string body;
  {
    const SessionCache::Claim claim(state.cache, job.address, SessionCache::Claim::Adopt{});
    body = fetch_ahead(state, connections, job, job.address, nullptr, &final_url);
  }
  if (body.empty() || stopped()) return;
  std::shared_ptr<PagePlan> plan = plan_page(body, final_url, job.kinds);
  std::deque<LookaheadTasks::Task> files;
  for (const PlannedFile& file : plan->files) files.push_back({task.job, plan, &file});
  if (files.empty()) return;
  state.lookahead.push_files(std::move(files));
  start_lanes(parts);
}

// A lane: takes work from the list until none is left. It begins once its handle
// is stored: a lane that ended before that could free its place for another whose
// handle the late store would then hide from the end of the session.
void run_lane(const EngineParts& parts, std::size_t lane, const std::shared_ptr<AutoResetEvent>& handle_stored) {
  while (!handle_stored->wait_for(std::chrono::seconds(1)) && !stopped()) {
  }
  EngineState& state = parts.state;
  HttpConnections& connections = state.prefetch_connections[lane];
  LookaheadTasks::Task task;
  while (!stopped() && state.lookahead.take(lane, task)) {
    if (!task.file) {
      fetch_body_ahead(parts, connections, task);
    } else if (const SessionCache::Claim claim(state.cache, task.file->url); claim) {
      // A file the page's workers or another lane fetch already is left to them.
      fetch_ahead(state, connections, *task.job, task.file->url, task.file, nullptr);
    }
    task = {};
  }
  if (stopped()) state.lookahead.release_lane(lane);  // free for the next session
}

void start_lanes(const EngineParts& parts) {
  EngineState& state = parts.state;
  const std::vector<std::size_t> lanes = state.lookahead.lanes_to_start(kLookaheadLanes);
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    const std::size_t lane = lanes[i];
    auto handle_stored = std::make_shared<AutoResetEvent>();
    // Not counted in the page's work: the page may end while the lanes fetch.
    auto thread = parts.threads.start([parts, lane, handle_stored] { run_lane(parts, lane, handle_stored); });
    if (!thread) {
      for (std::size_t j = i; j < lanes.size(); ++j) state.lookahead.release_lane(lanes[j]);
      return;
    }
    state.prefetch_threads[lane].set(std::move(thread));
    handle_stored->set();
  }
}

}  // namespace

std::chrono::milliseconds lookahead_wait(const Timings& timings) {
  return std::chrono::milliseconds(static_cast<long>(timings.network_timeout_seconds) * 1000);
}

void start_page_prefetch(const EngineParts& parts, Owner* owner, const std::array<int32_t, 6>& kinds) {
  EngineState& state = parts.state;
  if (!owner) return;
  for (std::string& address : owner->next_pages(kLookaheadPages)) {
    if (stopped()) return;
    // Claimed here, before the next page can look for it: that page then waits
    // for the lane's bytes (or takes the body back) rather than ask twice.
    if (!state.cache.claim(address)) continue;
    auto job = std::make_shared<LookaheadJob>();
    job->address = std::move(address);
    job->kinds = kinds;
    job->settings = state.settings;
    if (const std::optional<PageAddressSplit> split = split_page_address(job->address))
      job->site_name = parts.queue.page_names_site() ? site_name_rule(split->host) : state.site_name.str();
    job->extra_ca_file = state.extra_ca_file;
    job->timeout_ms = lookahead_wait(parts.timings).count();
    state.lookahead.push_body({std::move(job), nullptr, nullptr});
  }
  start_lanes(parts);
}

void withdraw_page_prefetch(EngineState& state, const std::string& address) {
  if (state.lookahead.withdraw_body(address)) state.cache.unclaim(address);
}

void stop_page_prefetch(EngineState& state) {
  for (const LookaheadTasks::Task& task : state.lookahead.clear())
    if (!task.file) state.cache.unclaim(task.job->address);
  for (auto& lane : state.prefetch_threads) lane.request_stop();
  for (auto& lane : state.prefetch_threads) lane.wait_ended();
}

}  // namespace pagehaul
