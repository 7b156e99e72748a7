#include "control/download_queue.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include "base/list_file.h"
#include "base/matching.h"
#include "control/context.h"

namespace pagehaul {

namespace {

namespace fs = std::filesystem;

// An element and its terminator must lie within this many bytes of the
// element's start; the longest storable entry is one byte shorter, so every
// entry a writer of ours makes is read whole.
constexpr std::size_t kBlockSize = kAddressCapacity;
static_assert(kStorableAddressMax == kBlockSize - 1);
constexpr char kFirstLevelMarker[] = {'1', kLevelMarkerEnd};

using ElementKind = ListFileReader::Kind;
using Element = ListFileReader::Element;

// The queue's elements from a file offset on: entries and level markers.
ListFileReader queue_reader(const Context& ctx, int64_t offset) {
  return ListFileReader(ctx.paths.queue_file, kBlockSize, offset, true);
}

// The decimal value of a level marker; a damaged one reads as far as its digits go.
int32_t marker_level(std::string_view digits) {
  int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

bool write_all(std::FILE* file, std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Buffered bytes may fail only on their way out: a write counts as done once the
// file has been flushed and closed without an error.
bool finish(std::FILE* file, bool written) {
  written = std::fflush(file) == 0 && written;
  return std::fclose(file) == 0 && written;
}

// Reads the whole queue file into the index: every entry, and whether it ends
// on a terminated element.
QueueIndex::Reader whole_file_reader(const Context& ctx) {
  return [&ctx](const std::function<void(std::string_view)>& add) {
    ListFileReader reader = queue_reader(ctx, 0);
    if (!reader.is_open()) return true;
    for (;;) {
      const Element element = reader.next();
      switch (element.kind) {
        case ElementKind::kEntry:
          add(element.bytes);
          break;
        case ElementKind::kMarker:
          break;
        case ElementKind::kUnterminated:
          return false;
        case ElementKind::kEnd:
          return true;
      }
    }
  };
}

std::string entry_bytes(std::string_view address) {
  std::string entry(address);
  entry.push_back(kSeparator);
  return entry;
}

}  // namespace

// Runs on the session's driver thread.
std::optional<std::string> queue_take_next(Context& ctx) {
  CrawlPosition& crawl = ctx.crawl;
  if (crawl.read_offset < 0 || crawl.stopped.load()) return std::nullopt;
  ListFileReader reader = queue_reader(ctx, crawl.read_offset);
  if (!reader.is_open()) return std::nullopt;
  for (;;) {
    const Element element = reader.next();
    switch (element.kind) {
      case ElementKind::kMarker:
        crawl.current_level = marker_level(element.bytes);
        if (crawl.written_level > crawl.depth_limit && crawl.depth_limit != kUnlimitedDepth) return std::nullopt;
        break;
      case ElementKind::kEntry: {
        const int64_t after = element.offset + static_cast<int64_t>(element.bytes.size()) + 1;
        if (after > std::numeric_limits<int32_t>::max()) return std::nullopt;
        // An entry no writer of ours makes (empty, or with a zero byte or a line
        // break, from a damaged or foreign file) is passed over, not started.
        if (!is_storable_address(element.bytes)) break;
        crawl.read_offset = static_cast<int32_t>(after);
        return std::string(element.bytes);
      }
      case ElementKind::kUnterminated:
      case ElementKind::kEnd:
        // An entry still waiting for its terminator is never started; the next
        // take looks at it again.
        if (element.offset <= std::numeric_limits<int32_t>::max())
          crawl.read_offset = static_cast<int32_t>(element.offset);
        return std::nullopt;
    }
  }
}

std::vector<std::string> queue_peek(const Context& ctx, std::size_t max) {
  std::vector<std::string> out;
  const CrawlPosition& crawl = ctx.crawl;
  if (crawl.read_offset < 0 || crawl.stopped.load()) return out;
  ListFileReader reader = queue_reader(ctx, crawl.read_offset);
  if (!reader.is_open()) return out;
  while (out.size() < max) {
    const Element element = reader.next();
    if (element.kind == ElementKind::kEnd || element.kind == ElementKind::kUnterminated) break;
    if (element.kind == ElementKind::kEntry && is_storable_address(element.bytes)) out.emplace_back(element.bytes);
  }
  return out;
}

// Runs on the UI thread (drop target). The file is read only when it is not the
// one the index knows; a tail without its terminator would swallow whatever is
// appended behind it, so then every address counts as listed.
bool queue_contains(const Context& ctx, std::string_view address) {
  if (address.empty()) return true;
  if (address == ctx.crawl.start_address.view()) return true;
  return ctx.crawl.queue_index.contains(ctx.paths.queue_file, address, whole_file_reader(ctx));
}

// Runs on the page thread, the only writer of the file while a page runs.
QueueAppend queue_append_link(Context& ctx, std::string_view address) {
  if (!is_storable_address(address)) return QueueAppend::kRefused;
  std::lock_guard lock(ctx.crawl.queue_lock);
  if (ctx.crawl.stopped.load()) return QueueAppend::kOpenFailed;
  std::FILE* file = std::fopen(ctx.paths.queue_file.c_str(), "ab");
  if (!file) return QueueAppend::kOpenFailed;

  CrawlPosition& crawl = ctx.crawl;
  bool written = true;
  std::size_t marker_bytes = 0;
  if (crawl.written_level == crawl.current_level) {
    ++crawl.written_level;
    std::string marker = std::to_string(crawl.written_level);
    marker.push_back(kLevelMarkerEnd);
    written = write_all(file, marker);
    marker_bytes = marker.size();
  }
  const std::string entry = entry_bytes(address);
  written = written && write_all(file, entry);
  if (!finish(file, written)) {
    // A half-written marker or entry would end the crawl at a wrong place or
    // start a wrong page: no queue at all is the honest state.
    queue_delete(ctx);
    return QueueAppend::kWriteFailed;
  }
  ctx.crawl.queue_index.added(address, marker_bytes + entry.size());
  return QueueAppend::kAppended;
}

// Runs on the UI thread when a list is confirmed.
bool queue_write_list(const Context& ctx, const std::vector<std::string>& addresses) {
  std::string bytes(kFirstLevelMarker, sizeof kFirstLevelMarker);
  for (const std::string& address : addresses) {
    if (is_storable_address(address)) bytes += entry_bytes(address);
  }
  ctx.crawl.queue_index.forget();
  std::FILE* file = std::fopen(ctx.paths.queue_file.c_str(), "wb");
  if (!file) return false;
  if (!finish(file, write_all(file, bytes))) {
    queue_delete(ctx);  // a list cut short must not be worked off as if whole
    return false;
  }
  return true;
}

// Runs on the UI thread (drop target).
bool queue_append_entry(const Context& ctx, std::string_view address) {
  if (!is_storable_address(address)) return false;
  const std::string& path = ctx.paths.queue_file;
  std::error_code ec;
  const bool existed = fs::exists(path, ec);
  const uintmax_t old_size = existed ? fs::file_size(path, ec) : 0;
  const bool size_known = !existed || !ec;

  ctx.crawl.queue_index.forget();
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) return false;
  std::string bytes;
  if (!existed) bytes.assign(kFirstLevelMarker, sizeof kFirstLevelMarker);
  bytes += entry_bytes(address);
  if (!finish(file, write_all(file, bytes))) {
    // Leave the queue as it was: a torn entry would merge with the next one.
    if (!existed) {
      queue_delete(ctx);
    } else if (size_known) {
      fs::resize_file(path, old_size, ec);
    }
    return false;
  }
  return true;
}

bool queue_truncate(const Context& ctx) {
  ctx.crawl.queue_index.forget();
  std::FILE* file = std::fopen(ctx.paths.queue_file.c_str(), "wb");
  if (!file) return false;
  return std::fclose(file) == 0;
}

int32_t queue_pending_count(const Context& ctx) {
  const int32_t offset = ctx.crawl.read_offset.load();
  if (offset < 0 || ctx.crawl.stopped.load()) return 0;
  ListFileReader reader = queue_reader(ctx, offset);
  if (!reader.is_open()) return 0;
  int32_t count = 0;
  for (;;) {
    const Element element = reader.next();
    if (element.kind == ElementKind::kEntry) {
      ++count;
    } else if (element.kind != ElementKind::kMarker) {
      return count;
    }
  }
}

void queue_close_for_stop(Context& ctx) {
  std::lock_guard lock(ctx.crawl.queue_lock);
  ctx.crawl.stopped.store(true);
  queue_delete(ctx);
}

void queue_reopen_after_stop(Context& ctx) {
  std::lock_guard lock(ctx.crawl.queue_lock);
  ctx.crawl.stopped.store(false);
}

bool queue_closed_by_stop(const Context& ctx) { return ctx.crawl.stopped.load(); }

bool queue_exists(const Context& ctx) {
  std::error_code ec;
  return fs::exists(ctx.paths.queue_file, ec);
}

void queue_delete(const Context& ctx) {
  ctx.crawl.queue_index.forget();
  std::error_code ec;
  fs::remove(ctx.paths.queue_file, ec);  // a link itself, never what it points at
}

bool CrawlQueueFile::page_names_site() const {
  return ctx_.crawl.current_level == 0 || ctx_.crawl.queue_state == kListRun;
}

void CrawlQueueFile::queue_links(const std::vector<std::string>& links) {
  CrawlPosition& crawl = ctx_.crawl;
  if (crawl.queue_state == kListRun) return;
  if (crawl.current_level >= crawl.depth_limit && crawl.depth_limit <= 9) return;
  // The page thread is the file's only writer while the page runs: the index is
  // brought up to the file once, and each link is then a look-up.
  QueueIndex& index = crawl.queue_index;
  index.sync(ctx_.paths.queue_file, whole_file_reader(ctx_));
  const std::string_view start = crawl.start_address.view();
  for (const std::string& address : links) {
    if (address.empty() || address == start || index.contains_synced(address)) continue;
    switch (queue_append_link(ctx_, address)) {
      case QueueAppend::kOpenFailed:
      case QueueAppend::kWriteFailed:
        return;
      case QueueAppend::kAppended:
      case QueueAppend::kRefused:
        break;
    }
  }
  crawl.queue_state = kLinksQueued;
}

}  // namespace pagehaul
