/*
 * Tells whether a failed fetch is worth another try and how long to wait first. HTTP statuses and
 * libcurl codes not listed as transient count as final. The wait comes either from a server's
 * Retry-After value or from a doubling delay; the functions share no state.
 */
#include "engine/fetch_retry.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace pagehaul {

bool is_transient_status(long status) {
  switch (status) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
      return true;
    default:
      return false;
  }
}

bool is_transient_curl_code(int code) {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR:
      return true;
    default:
      return false;
  }
}

std::optional<std::chrono::seconds> parse_retry_after(std::string_view value, std::time_t now) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Capped before conversion, since ten digits can overflow a 32-bit long.
    if (value.size() > 9) return std::chrono::seconds(999999999);
    return std::chrono::seconds(std::stol(std::string(value)));
  }
  // curl_getdate reads the three date forms HTTP allows.
  const std::time_t when = curl_getdate(std::string(value).c_str(), nullptr);
  // curl_getdate answers -1 for text it cannot read; a readable date already past gives zero
  // seconds below.
  if (when < 0) return std::nullopt;
  return std::chrono::seconds(std::max<std::time_t>(0, when - now));
}

std::chrono::seconds backoff_before(int next_try) {
  // Try 2 waits 1 second, try 5 waits 8, and from try 8 on the shift stays 6, whose 64 is cut to
  // 60.
  const int shift = std::clamp(next_try - 2, 0, 6);
  return std::chrono::seconds(std::min(60, 1 << shift));
}

}  // namespace pagehaul
