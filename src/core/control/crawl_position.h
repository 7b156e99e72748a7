#pragma once
// Where the session stands in the download queue file.
#include <atomic>
#include <cstdint>

#include "engine/crawl_state.h"

namespace pagehaul {

enum QueueState : uint8_t {
  kFreshStart = 0,    // typed by the user
  kListRun = 1,       // a batch or timed list is worked off
  kLinksQueued = 2,   // a page's links have been appended
};

inline constexpr int32_t kUnlimitedDepth = 10;  // depth box index of "不限"

struct CrawlPosition {
  // Stop (UI thread) resets it while the page thread or the starter thread may
  // read it: the one value of the crawl position that two threads touch at once.
  std::atomic<uint8_t> queue_state{kFreshStart};
  int32_t read_offset = 0;
  int32_t current_level = 0;
  int32_t written_level = 0;
  int32_t depth_limit = 0;
  FixedString<kAddressCapacity> start_address;

  // Back to the position of a program that has not started anything.
  void reset() {
    queue_state = kFreshStart;
    read_offset = 0;
    current_level = 0;
    written_level = 0;
    depth_limit = 0;
    start_address.clear();
  }
};

}  // namespace pagehaul
