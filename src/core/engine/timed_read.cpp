#include "engine/timed_read.h"

#include <ctime>

namespace pagehaul {

int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t timed_read(HttpClient& http, char* dest, std::size_t max, std::atomic<int64_t>& busy_since) {
  std::size_t total = 0;
  while (total < max) {
    busy_since.store(now_seconds());
    const int64_t n = http.read(dest + total, max - total);
    busy_since.store(0);
    if (n < 0) return -1;
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return static_cast<int64_t>(total);
}

}  // namespace pagehaul
