#pragma once
// Where the session stands in the download queue file.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "control/queue_index.h"
#include "engine/crawl_state.h"

namespace pagehaul {

enum QueueState : uint8_t {
  kFreshStart = 0,   // typed by the user
  kListRun = 1,      // a batch or timed list is worked off
  kLinksQueued = 2,  // a page's links have been appended
};

inline constexpr int32_t kUnlimitedDepth = 10;  // depth box index of "不限"

struct CrawlPosition {
  // Stop (UI thread) resets it while the page thread or the driver thread may
  // read it: the one value of the crawl position that two threads touch at once.
  std::atomic<uint8_t> queue_state{kFreshStart};
  // Atomic for the command line's progress line, which reads it on its own thread.
  std::atomic<int32_t> read_offset{0};
  int32_t current_level = 0;
  int32_t written_level = 0;
  int32_t depth_limit = 0;
  FixedString<kAddressCapacity> start_address;

  // Set by Stop (UI thread), cleared by the next Start or list run. While set,
  // no page is taken from the queue and no link is appended to it: the page
  // thread may still be reading the start page or queueing its links when Stop
  // deletes the file. queue_lock makes "check the flag, then write the file"
  // and "set the flag, then delete the file" one step each.
  std::atomic<bool> stopped{false};
  std::mutex queue_lock;
  // The addresses the queue file lists (see queue_index.h); kept by the queue's
  // own functions, which take the context as const where they only read it.
  mutable QueueIndex queue_index;

  // Back to the position of a program that has not started anything.
  void reset() {
    queue_state = kFreshStart;
    read_offset = 0;
    current_level = 0;
    written_level = 0;
    depth_limit = 0;
    start_address.clear();
    stopped = false;
  }
};

}  // namespace pagehaul
