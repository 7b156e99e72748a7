#pragma once
// One page's own state: what its threads share while it runs. The session's
// driver makes a fresh one for each page and lets it go at the page's end; each
// thread of the page holds it too (PageParts), so it lives as long as the
// last of them, the way a PagePlan does. Nothing of a page reaches the next one
// through it: the next page starts from an empty PageWork. See docs/threads.md.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/address_bytes.h"
#include "base/fixed_string.h"
#include "engine/auto_reset_event.h"
#include "engine/crawl_state.h"
#include "engine/engine_parts.h"
#include "engine/engine_thread.h"
#include "engine/kinds.h"

namespace pagehaul {

class Owner;
class PagePlan;

struct JobRecord {
  std::string address;
  std::array<int32_t, kKindCount> kinds{};
  Owner* owner = nullptr;  // the session: its log and its counts
};

struct PageWork {
  // Set by launch_page before the page thread starts; read-only afterwards.
  JobRecord job;

  // The page's bytes, whole. Written by the page thread before it starts the
  // text and link threads; read by them after.
  std::string page_buffer;
  // What the page refers to; set by the page thread before the link start signal.
  std::shared_ptr<PagePlan> plan;

  ThreadHandle page_thread;
  // When the page thread's transfer began waiting for bytes (0: none waits);
  // the driver's watchdog round ends it after the network time-out.
  std::atomic<int64_t> page_busy_since{0};
  ThreadHandle text_thread;
  ThreadHandle link_thread;
  ThreadHandle dispatcher_thread;
  // Where the page's text is saved; named by the page thread before the text start signal.
  std::string text_path;
  // The saved page file ("" when pages are not kept); set by the page thread
  // before the text start signal, so the text can name the page it belongs to.
  std::string saved_path;
  AutoResetEvent text_start;
  AutoResetEvent link_start;

  // Named by the page thread once the page was read: an empty host at the
  // page's end tells the driver that the page was never fetched.
  FixedString<kHostCapacity> host_name;
  FixedString<kHostCapacity> base_address;
  FixedString<kPageFolderCapacity> page_folder_address;
};

// What a thread of one page works with: the session's engine parts and the page.
struct PageParts : EngineParts {
  std::shared_ptr<PageWork> page;
};

}  // namespace pagehaul
