/*
 * Caps the arenas and fixes the mmap threshold during static initialisation; later calls trim the
 * heap, with one atomic timestamp shared by all threads setting the pace.
 */
#include "base/allocator_slack.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pagehaul {

namespace {

// Before main, before any thread: the limit on arenas counts only then.
[[maybe_unused]] const bool kLimitedAtLoad = (limit_allocator_slack(), true);

std::atomic<int64_t> last_give_back_ms{0};

}  // namespace

void limit_allocator_slack() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void give_back_free_memory() {
#if defined(__GLIBC__)
  const int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  int64_t last = last_give_back_ms.load();
  // When several threads get here with the same old timestamp, one exchange succeeds and that
  // thread trims; the others return without waiting.
  if (now - last < 1000 || !last_give_back_ms.compare_exchange_strong(last, now)) return;
  malloc_trim(0);
#endif
}

}  // namespace pagehaul
