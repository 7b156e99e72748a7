#include "engine/link_thread.h"

#include <cstring>
#include <memory>

#include "context.h"
#include "control/download_queue.h"
#include "engine/address_naming.h"
#include "engine/matching.h"
#include "engine/resource_worker.h"

namespace pagehaul {

namespace {

constexpr std::ptrdiff_t kReferenceMax = 512;
constexpr std::ptrdiff_t kAnchorAddressMax = 1999;

bool stopped() { return current_stop_token().stop_requested(); }

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

enum Counter { kPictureCounter, kVideoCounter, kFlashCounter, kMusicCounter, kOtherCounter };

Counter counter_for(const char* match) {
  if (prefix_match(match, kMusicList) > 0) return kMusicCounter;
  if (prefix_match(match, kFlashExtension) > 0) return kFlashCounter;
  if (prefix_match(match, kVideoList) > 0) return kVideoCounter;
  if (prefix_match(match, kPictureList) > 0) return kPictureCounter;
  return kOtherCounter;
}

// The start of the reference ending at the extension match p, after the
// "url=" look-behinds; nullptr when there is none to dispatch.
const char* dispatchable_start(const char* page, const char* p) {
  const char* start = reference_start(page, p);
  if (start && prefix_match(start, kUrlList) > 0) {
    const char* old = start;
    start += 4;
    if ((old - page >= 11 && prefix_match(old - 11, kFlashVarsList) > 0) ||
        (old - page >= 7 && prefix_match(old - 7, kValueList) > 0))
      start = nullptr;
  }
  if (!start) return nullptr;
  if (*start == ' ') ++start;
  if (*start == '=') ++start;
  if (*start == '"') ++start;
  return start;
}

}  // namespace

std::string build_search_list(const std::array<int32_t, 6>& kinds) {
  std::string list;
  for (Kind kind : {kPages, kPictures, kMusic, kFlash, kVideo})
    if (kinds[kind] && kKinds[kind].dotted_list) {
      list += kKinds[kind].dotted_list;
      list += kSeparator;
    }
  if (list.size() > 255) list.resize(255);
  return list;
}

bool scan_references(const char* page, const std::string& search, std::string_view base, std::string_view folder,
                     const std::function<bool(std::string address, int16_t number)>& take) {
  if (!page || !*page || search.empty()) return true;
  int32_t counters[5] = {1, 1, 1, 1, 1};
  const char* page_end = page + std::strlen(page);

  // One scanner for the whole pass: an extension the page lacks is looked for once.
  FirstMatchScanner scanner(page, search.c_str());
  int32_t m = 0;
  const char* p = scanner.next(page, &m);
  while (p) {
    if (is_ascii_alnum(p[m])) {  // ".js" inside ".json", ".rm" inside ".rmvb"
      p = scanner.next(p + 1, &m);
      continue;
    }
    const char* start = dispatchable_start(page, p);
    if (!start) {
      p = scanner.next(p + 1, &m);
      continue;
    }
    const int16_t number = static_cast<int16_t>(counters[counter_for(p)]++);
    const char* end = p + m;
    if (end - start >= kReferenceMax) return false;
    if (!take(resolve_reference(std::string_view(start, static_cast<std::size_t>(end - start)),
                                ResolveVariant::kDispatch, base, folder),
              number))
      return false;
    if (end >= page_end) break;  // nothing follows the last byte
    p = scanner.next(end + 1, &m);
  }
  return true;
}

int32_t link_thread(Context& ctx) {
  EngineState& state = ctx.engine;
  if (!state.job.address || !*state.job.address || !state.job.owner) return 0;
  if (!state.link_start.wait_for(ctx.timings.start_signal_wait)) return 0;
  {
    std::lock_guard lock(state.list_lock);
    state.resource_keys.clear();
    state.follow_on.clear();
  }
  const std::string search = build_search_list(state.job.kinds);
  const int slot_count = state.settings.thread_count;
  const bool whole = scan_references(state.page_buffer.get(), search, state.base_address.str(),
                                     state.page_folder_address.str(), [&](std::string address, int16_t number) {
                                       if (stopped()) return false;
                                       auto job = std::make_unique<ResourceJob>();
                                       job->address = std::move(address);
                                       job->owner = state.job.owner;
                                       job->origin = 0;
                                       job->number = number;
                                       return dispatch_to_free_slot(ctx, slot_count, std::move(job)) ==
                                              Dispatch::kStarted;
                                     });
  return whole && !stopped() ? 1 : 0;
}

void link_queueing(Context& ctx, const std::string& current_page) {
  CrawlPosition& crawl = ctx.crawl;
  if (crawl.queue_state == kListRun) return;
  if (crawl.current_level >= crawl.depth_limit && crawl.depth_limit <= 9) return;

  const EngineState& state = ctx.engine;
  const char* page = state.page_buffer.get();
  if (!page) return;
  const std::string site = state.site_name.str();
  const std::string base = state.base_address.str();
  const std::string folder = state.page_folder_address.str();

  // Both searches move forward through the page: each keeps what it has found.
  FirstMatchScanner anchors(page, kAnchorList);
  FirstMatchScanner address_ends(page, kAddressEndList);
  int32_t m = 0;
  const char* p = anchors.next(page, &m);
  while (p && *p) {
    const char* s = p + m;
    if (*s == ' ') ++s;
    if (*s == '"' || *s == '\'') ++s;
    if (!*s) break;
    const char* e = address_ends.next(s + 1);
    if (!e) break;
    if (e - s < kAnchorAddressMax && prefix_match(s, kMailto) == 0) {
      std::string address(s, static_cast<std::size_t>(e - s));
      if (prefix_match(address.c_str(), kSchemeList) == 0)
        address = resolve_reference(address, ResolveVariant::kLinkQueueing, base, folder, current_page);
      if (address.find(site) != std::string::npos && !queue_contains(ctx, address) &&
          current_page.find(address) == std::string::npos) {
        switch (queue_append_link(ctx, address)) {
          case QueueAppend::kOpenFailed:
          case QueueAppend::kWriteFailed:
            return;
          case QueueAppend::kAppended:
          case QueueAppend::kRefused:
            break;
        }
      }
    }
    p = anchors.next(e, &m);
  }
  crawl.queue_state = kLinksQueued;
}

}  // namespace pagehaul
