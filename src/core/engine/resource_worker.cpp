#include "engine/resource_worker.h"

#include "context.h"
#include "engine/address_naming.h"
#include "engine/engine_texts.h"
#include "engine/format.h"
#include "engine/http_client.h"
#include "engine/link_rewriter.h"
#include "engine/matching.h"
#include "engine/output_file.h"
#include "engine/owner.h"
#include "engine/save_paths.h"
#include "engine/thread_control.h"
#include "engine/timed_read.h"

namespace pagehaul {

namespace {

constexpr std::size_t kKeyMax = 511;
constexpr std::size_t kFollowOnEntryMax = 512;
constexpr int64_t kKilobyte = 1024;
constexpr int64_t kMegabyte = 1'048'576;

bool stopped() { return current_stop_token().stop_requested(); }
bool is_active_limit(int32_t limit) { return limit >= 1 && limit <= 999; }
bool is_exactly(const std::string& ext, const char* list) { return prefix_match(ext.c_str(), list) == -1; }

const char* kind_folder_for(const std::string& ext, uint8_t origin) {
  if (is_exactly(ext, kMusicExtensionList)) return kKinds[kMusic].folder;
  if (is_exactly(ext, kFlashBareExtension)) return kKinds[kFlash].folder;
  if (is_exactly(ext, kVideoExtensionList)) return kKinds[kVideo].folder;
  if (is_exactly(ext, kPictureExtensionList) && origin == 0) return kKinds[kPictures].folder;
  return kKinds[kPages].folder;
}

std::string save_path_for(const EngineState& state, const ResourceJob& job, const char* kind_folder,
                          const std::string& file_name, const std::string& ext) {
  const EffectiveSettings& settings = state.settings;
  const std::string site = settings.save_by_kind ? std::string() : state.site_folder_name.str();
  const std::string folder = save_folder_path(settings, site, kind_folder);
  std::string name;
  if (kind_folder == kKinds[kPictures].folder && !settings.picture_default_name.empty())
    name = format("%s_%d.%s", settings.picture_default_name.c_str(), job.number, ext.c_str());
  else
    name = format("%d_%s", job.number, file_name.c_str());
  return folder + "/" + safe_component(name);
}

// Logs the picture limit line when a limit applies; answers whether the
// resource is skipped.
bool skipped_by_size(const EngineState& state, Owner& owner, const std::string& ext, int32_t size) {
  const EffectiveSettings& s = state.settings;
  auto over = [&](int32_t limit, int64_t unit) { return is_active_limit(limit) && size > limit * unit; };
  auto under = [&](int32_t limit, int64_t unit) { return is_active_limit(limit) && size < limit * unit; };
  if (is_exactly(ext, kMusicExtensionList)) return over(s.audio_max_mb, kMegabyte) || under(s.audio_min_mb, kMegabyte);
  if (is_exactly(ext, kFlashBareExtension) || is_exactly(ext, kVideoExtensionList))
    return over(s.video_max_mb, kMegabyte) || under(s.video_min_mb, kMegabyte);
  if (is_exactly(ext, kPictureExtensionList)) {
    if (over(s.picture_max_kb, kKilobyte)) {
      if (!stopped()) owner.log(format(kPictureTooLargeLine, s.picture_max_kb), kDownloadLog);
      return true;
    }
    if (under(s.picture_min_kb, kKilobyte)) {
      if (!stopped()) owner.log(format(kPictureTooSmallLine, s.picture_min_kb), kDownloadLog);
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t resource_worker(Context& ctx, std::unique_ptr<ResourceJob> job) {
  EngineState& state = ctx.engine;
  if (!job) return 0;
  WorkerSlot& slot = state.slots[job->slot % kWorkerSlotCount];
  // Every end releases the job: the slot's busy-since time goes back to 0.
  struct Release {
    WorkerSlot& slot;
    std::shared_ptr<AutoResetEvent> keyed;
    ~Release() {
      slot.busy_since.store(0);
      if (keyed) keyed->set();
    }
  } release{slot, job->keyed};

  char* buffer = slot.buffer.get();
  if (!state.page_buffer || job->address.empty() || !buffer || !job->owner) return 0;
  Owner& owner = *job->owner;
  const std::string& address = job->address;

  const int32_t k = prefix_match(address.c_str(), kSchemeList);
  if (k < 7 || static_cast<std::size_t>(k) >= address.size() - 1) return 0;
  const std::string rest = address.substr(static_cast<std::size_t>(k));
  const std::size_t j = last_byte_of(rest, '/');
  if (j == std::string::npos || j == 0 || j >= rest.size() - 1) return 0;
  const std::string file_name = rest.substr(j + 1);
  const std::size_t d = last_byte_of(file_name, '.');
  const std::string ext =
      (d != std::string::npos && d > 0 && d < file_name.size() - 1) ? file_name.substr(d + 1) : std::string();

  std::string key = kSeparator + address + kSeparator;
  if (key.size() > kKeyMax) key.resize(kKeyMax);
  {
    std::lock_guard lock(state.list_lock);
    if (state.resource_keys.contains(key)) return 1;  // already taken in this page
    state.resource_keys.append(key);  // a full list only loses the protection
  }
  if (job->keyed) job->keyed->set();

  const char* kind_folder = kind_folder_for(ext, job->origin);
  const std::string save_path = save_path_for(state, *job, kind_folder, file_name, ext);
  if (stopped()) return 0;
  owner.log(format(kDownloadingLine, file_name.c_str()), kDownloadLog);

  std::fill(buffer, buffer + kSlotBufferSize, '\0');
  HttpOptions options;
  options.extra_ca_file = state.extra_ca_file;
  if (is_exactly(ext, kPictureExtensionList))
    for (const char* line : kPictureRequestHeaders) options.headers.push_back(format(line, address.c_str()));

  HttpClient http;
  slot.busy_since.store(now_seconds());  // stays set through the size query
  if (!http.open(address, options)) return 0;
  int64_t size = 0;
  if (http.size(size) && static_cast<int32_t>(size) > 0 &&
      skipped_by_size(state, owner, ext, static_cast<int32_t>(size))) {
    http.close();
    return 1;
  }

  int64_t n = timed_read(http, buffer, kSlotContentMax, slot.busy_since);
  if (n < 0 || stopped()) {
    close_download(state, &http, false, nullptr);
    return 0;
  }
  const bool nothing_usable = buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 0;
  const bool page_answer = prefix_match(buffer, kHtmlTag) == 6 || prefix_match(buffer, kMarkupOpen) == 2;
  if (nothing_usable || page_answer || n <= 0) {
    close_download(state, &http, false, nullptr);
    return 0;
  }

  OutputFile out(save_path, OutputFile::Mode::kBinary);
  if (!out.is_open()) {
    close_download(state, &http, false, &out);
    return 0;
  }

  if (!is_exactly(ext, kSupportExtensionList)) {
    // Stream: any size passes through the slot buffer.
    while (n > 0) {
      // A short write (full disk, file-size limit) ends the download: the file
      // keeps the bytes stored so far and is not counted.
      if (stopped() || out.write(buffer, static_cast<std::size_t>(n)) != static_cast<std::size_t>(n)) {
        close_download(state, &http, false, &out);
        return 0;
      }
      n = timed_read(http, buffer, kSlotContentMax, slot.busy_since);
    }
  } else {
    // Gather: CSS, JS and archives are rewritten as text, at most one slot buffer.
    std::size_t total = 0;
    while (n > 0) {
      total += static_cast<std::size_t>(n);
      n = timed_read(http, buffer + total, kSlotContentMax - total, slot.busy_since);
    }
    buffer[total] = '\0';
    if (n < 0 || stopped() || rewrite_links(buffer, out, RewriteMode::kCss, state) == 0) {
      close_download(state, &http, false, &out);
      return 0;
    }
    bool follow_on = false;
    {
      std::lock_guard lock(state.list_lock);
      follow_on = !state.follow_on.empty();
    }
    if (follow_on && !stopped()) {
      auto dispatcher = ctx.threads.start([&ctx] { resource_dispatcher(ctx); });
      if (!dispatcher) {
        close_download(state, &http, false, &out);
        return 0;
      }
      state.dispatcher_thread.set(std::move(dispatcher));
    }
  }
  if (n < 0 || stopped()) {
    close_download(state, &http, false, &out);
    return 0;
  }

  if (!out.close()) {  // the last buffered bytes could not be written
    close_download(state, &http, false, &out);
    return 0;
  }
  state.files_saved.fetch_add(1);
  owner.log(format(kSavedToLine, save_path.c_str()), kSaveLog);
  close_download(state, &http, false, nullptr);
  return 1;
}

int32_t resource_dispatcher(Context& ctx) {
  EngineState& state = ctx.engine;
  if (!state.job.address || !*state.job.address || !state.job.owner) return 0;
  std::vector<std::string> entries;
  {
    std::lock_guard lock(state.list_lock);
    state.resource_keys.clear();
  }
  const std::string base = state.base_address.str();
  const std::string folder = state.page_folder_address.str();
  // Entries are read one at a time under the list lock: workers may append while we run.
  for (std::size_t index = 0;; ++index) {
    std::string entry;
    {
      std::lock_guard lock(state.list_lock);
      entries = state.follow_on.entries(kSeparator);
      if (index >= entries.size()) break;
      entry = entries[index];
    }
    if (stopped()) return 0;
    if (entry.size() >= kFollowOnEntryMax) return 0;
    auto job = std::make_unique<ResourceJob>();
    job->address = resolve_reference(entry, ResolveVariant::kDispatch, base, folder);
    job->owner = state.job.owner;
    job->origin = 1;
    job->number = static_cast<int16_t>(index + 1);
    if (dispatch_to_free_slot(ctx, 1, std::move(job)) != Dispatch::kStarted) return 0;
  }
  return 1;
}

Dispatch dispatch_to_free_slot(Context& ctx, int slot_count, std::unique_ptr<ResourceJob> job) {
  EngineState& state = ctx.engine;
  if (slot_count < 1 || slot_count > kWorkerSlotCount) slot_count = kWorkerSlotCount;
  auto keyed = std::make_shared<AutoResetEvent>();
  job->keyed = keyed;
  const auto wait_keyed = [&] {
    while (!keyed->wait_for(ctx.timings.slot_poll))
      if (current_stop_token().stop_requested()) return Dispatch::kStopped;
    return Dispatch::kStarted;
  };
  for (;;) {
    bool started = false;
    {
      std::lock_guard lock(state.slot_lock);
      for (int i = 0; i < slot_count; ++i) {
        WorkerSlot& slot = state.slots[i];
        if (slot.thread.running()) continue;
        job->slot = static_cast<uint8_t>(i);
        slot.address.set(job->address);
        auto holder = std::make_shared<std::unique_ptr<ResourceJob>>(std::move(job));
        auto worker = ctx.threads.start([&ctx, holder] { resource_worker(ctx, std::move(*holder)); });
        if (!worker) return Dispatch::kCreateFailed;
        slot.thread.set(std::move(worker));
        started = true;
        break;
      }
    }
    if (started) return wait_keyed();  // outside the slot lock
    if (current_stop_token().sleep_for(ctx.timings.slot_poll)) return Dispatch::kStopped;
  }
}

}  // namespace pagehaul
