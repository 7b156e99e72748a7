#pragma once
// What the engine's threads work with: their shared state, the timings, the
// registry that starts (and at the end joins) every engine thread, the crawl
// queue and the log lock. The session controller makes one from the values it
// owns; the engine threads copy it into each thread they start. Every part
// outlives every engine thread: the registry joins them all before the state
// they work on goes away.
#include <mutex>

#include "engine/crawl_state.h"
#include "engine/engine_thread.h"
#include "engine/owner.h"
#include "engine/timings.h"

namespace pagehaul {

struct EngineParts {
  EngineState& state;
  const Timings& timings;
  ThreadRegistry& threads;
  CrawlQueue& queue;
  // Held while the page thread sets the site folder name, which the log reads
  // (for its record files) on other threads.
  std::mutex& log_lock;
};

}  // namespace pagehaul
