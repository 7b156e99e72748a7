#pragma once
// printf-style formatting into a std::string, for the program's fixed texts.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pagehaul {

[[gnu::format(printf, 1, 2)]] inline std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n));
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  }
  va_end(args);
  return out;
}

// Seconds since 1970-01-01 UTC, as the busy-since times and the start time hold them.
int64_t now_seconds();

}  // namespace pagehaul
