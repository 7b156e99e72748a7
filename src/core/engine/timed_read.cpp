#include "engine/timed_read.h"

#include <ctime>

namespace pagehaul {

int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t timed_read(HttpClient& http, char* dest, std::size_t max, std::atomic<int64_t>& busy_since) {
  // Bytes that arrive while a read waits move busy_since on: a slow body that
  // keeps coming is never taken for a hung call.
  http.set_progress_clock(&busy_since);
  std::size_t total = 0;
  int64_t result = 0;
  while (total < max) {
    busy_since.store(now_seconds());
    const int64_t n = http.read(dest + total, max - total);
    busy_since.store(0);
    if (n < 0) {
      result = -1;
      break;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  http.set_progress_clock(nullptr);
  return result < 0 ? -1 : static_cast<int64_t>(total);
}

}  // namespace pagehaul
