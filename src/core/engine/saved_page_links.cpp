#include "engine/saved_page_links.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/address_key.h"
#include "base/file_bytes.h"
#include "base/key_table.h"
#include "engine/html_references.h"
#include "engine/name_book.h"
#include "engine/page_plan.h"
#include "engine/resource_class.h"
#include "engine/url_resolve.h"

namespace pagehaul {

namespace {

constexpr std::size_t kPageReadMax = kPageBodyMax * 2;

// The file an earlier session into the same folder saved for address (its
// name book knows it), when it is still there; "" otherwise.
std::string saved_before(EngineState& state, const std::string& referrer, std::string_view address) {
  const EffectiveSettings& settings = state.settings;
  const FilePlaces places{state.names, settings, {}};
  // In the kinds layout a site's pages lie in one folder, the referrer's.
  const std::string folder =
      settings.layout == SaveLayout::kSite ? places.host_folder(address) : std::string(folder_of(referrer));
  std::string path = state.names.known_place(folder, address);
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return path;
}

// Which file each address of a page saved in this session is: the first page
// that answers to it. The paths lie one after the other in one text. Only read
// while the pages are relinked, by every thread that relinks.
struct PathRef {
  uint32_t at = 0;
  uint32_t size = 0;
};
struct SavedFiles {
  std::string paths;
  KeyTable<AddressKey, PathRef> file_of;
};

// Relinks one page: answers whether it was read, and whether written anew.
std::pair<bool, bool> relink_page(EngineState& state, const SavedFiles& saved, const SavedPage& page) {
  std::string bytes;
  if (!read_file_bytes(page.path, bytes, kPageReadMax)) return {false, false};
  const HtmlReferences found = scan_html(bytes);
  std::string base = page.final_address;
  if (!found.base_href.empty())
    if (auto b = resolve_url(page.final_address, found.base_href)) base = *b;
  std::vector<ByteEdit> edits;
  for (const FoundReference& ref : found.references) {
    if (ref.role != ReferenceRole::kAnchor && ref.role != ReferenceRole::kNavigate) continue;
    const std::optional<std::string> resolved = resolve_url(base, ref.value);
    if (!resolved) continue;
    const std::string_view address = without_fragment(*resolved);
    const PathRef* target = saved.file_of.find(AddressKey::of(address));
    const std::string earlier = target ? std::string() : saved_before(state, page.path, address);
    if (!target && earlier.empty()) continue;
    const std::string_view file = target ? std::string_view(saved.paths).substr(target->at, target->size) : earlier;
    const std::string link =
        local_reference(relative_path(folder_of(page.path), file)) + std::string(fragment_of(*resolved));
    std::string text = reference_text(link, ref.in_attribute);
    // A link the page was saved with already (to a page saved before it)
    // stays as it is: a page whose links are all right is not written again.
    if (std::string_view(bytes).substr(ref.begin, ref.end - ref.begin) == text) continue;
    edits.push_back({ref.begin, ref.end, std::move(text)});
  }
  return {true, !edits.empty() && replace_file_bytes(page.path, apply_edits(bytes, edits))};
}

// Pages handed from the thread that reads the list to the helpers; a few at a
// time, so that memory does not follow the number of pages.
class PageFeed {
 public:
  static constexpr std::size_t kWaitingMax = 16;
  // False when kWaitingMax pages wait already: the caller relinks the page itself.
  bool offer(const SavedPage& page) {
    {
      std::lock_guard lock(mutex_);
      if (waiting_.size() >= kWaitingMax) return false;
      waiting_.push_back(page);
    }
    cv_.notify_one();
    return true;
  }
  // The next page, or none once the list is read to its end and nothing waits.
  std::optional<SavedPage> take() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return !waiting_.empty() || closed_; });
    if (waiting_.empty()) return std::nullopt;
    SavedPage page = std::move(waiting_.front());
    waiting_.pop_front();
    return page;
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<SavedPage> waiting_;
  bool closed_ = false;
};

}  // namespace

RelinkCount relink_saved_pages(EngineState& state, ThreadRegistry* threads) {
  SavedPageList pages = [&state] {
    std::lock_guard lock(state.saved_pages_lock);
    return state.saved_pages.take();
  }();
  SavedFiles saved;
  pages.for_each([&](const SavedPage& page) {
    const PathRef ref{static_cast<uint32_t>(saved.paths.size()), static_cast<uint32_t>(page.path.size())};
    if (saved.paths.size() + page.path.size() > UINT32_MAX) return;
    saved.paths.append(page.path);
    for (const std::string* address : {&page.final_address, &page.address})
      if (auto [value, fresh] = saved.file_of.insert(AddressKey::of(*address)); fresh) *value = ref;
  });

  std::atomic<uint64_t> read{0};
  std::atomic<uint64_t> rewritten{0};
  const auto relink = [&](const SavedPage& page) {
    const auto [was_read, was_written] = relink_page(state, saved, page);
    if (was_read) read.fetch_add(1, std::memory_order_relaxed);
    if (was_written) rewritten.fetch_add(1, std::memory_order_relaxed);
  };
  // Each page is read, scanned and written on its own: the session's end takes
  // as many threads as there are cores (at most kRelinkThreads). This thread reads
  // the list and relinks what the helpers have no room for.
  PageFeed feed;
  std::vector<ThreadPtr> helpers;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (threads)
    for (unsigned i = 1; i < std::min(cores, kRelinkThreads); ++i) {
      ThreadPtr helper = threads->start([&feed, &relink] {
        while (const std::optional<SavedPage> page = feed.take()) relink(*page);
      });
      if (!helper) break;
      helpers.push_back(std::move(helper));
    }
  pages.for_each([&](const SavedPage& page) {
    if (helpers.empty() || !feed.offer(page)) relink(page);
  });
  feed.close();
  while (const std::optional<SavedPage> page = feed.take()) relink(*page);
  for (const ThreadPtr& helper : helpers) helper->wait_ended();
  return {read.load(), rewritten.load()};
}

}  // namespace pagehaul
