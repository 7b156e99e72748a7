#pragma once
// When a failed request is asked again, and after how long. Pure functions:
// any thread.
#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>

namespace pagehaul {

// A status that may well be different on the next try: 408 429 500 502 503 504.
bool is_transient_status(long status);
// A curl result that may well be different on the next try: the server could
// not be reached, the connection broke or fell silent.
bool is_transient_curl_code(int curl_code);
// The Retry-After header's value: seconds, or an HTTP date (then counted from
// now). nullopt when it is neither.
std::optional<std::chrono::seconds> parse_retry_after(std::string_view value, std::time_t now);
// The wait before try number next_try (2, 3, ...): 1 s, 2 s, 4 s ... at most 60 s.
std::chrono::seconds backoff_before(int next_try);

}  // namespace pagehaul
