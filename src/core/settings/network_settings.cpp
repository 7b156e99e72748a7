/*
 * Turns network options into "key=value" lines and back. Loading starts from a default
 * NetworkOptions and replaces a member when its line can be read, so a damaged line costs just
 * that one setting. The parse functions keep no state and answer nullopt for text they refuse,
 * which leaves the fallback to the caller's value_or. rate_text and seconds_text are the writing
 * side, so a change to their output has to be matched in parse_rate and parse_seconds.
 */
#include "settings/network_settings.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "base/file_bytes.h"

namespace pagehaul {

namespace {

constexpr std::size_t kFileMax = 64 * 1024;

// Strips the carriage return too, so a file with CRLF line ends reads the same. Text of nothing
// but blanks gives an empty string.
std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

std::string network_file_path(const std::string& data_folder) { return data_folder + "/" + kNetworkFileName; }

// The number goes through parse_seconds, so fractions work: "1.5m" is 1.5 * 1048576 = 1572864. A
// lone "k" leaves no digits and is refused.
std::optional<int64_t> parse_rate(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::string digits = text;
  double unit = 1;
  const char last = digits.back();
  if (last == 'k' || last == 'K') unit = 1024;
  if (last == 'm' || last == 'M') unit = 1024.0 * 1024;
  if (unit != 1) digits.pop_back();
  // This limit applies to the number before its unit; the product has its own ceiling below.
  const std::optional<double> n = parse_seconds(digits, 1 << 30);
  if (!n) return std::nullopt;
  const double bytes = *n * unit;
  if (bytes > 1e12) return std::nullopt;
  return static_cast<int64_t>(std::llround(bytes));
}

std::optional<double> parse_seconds(const std::string& text, int limit) {
  if (text.empty() || text.size() > 16) return std::nullopt;
  double value = 0;
  // Doubles as the "point seen" flag: once it is non-zero, a second point falls through to the
  // refusal. For "12.25" the value goes 12, then 12.2 at scale 0.1, then 12.25 at scale 0.01.
  double scale = 0;  // 0 before the point
  bool digit = false;
  for (char c : text) {
    if (c == '.' && scale == 0) {
      scale = 0.1;
    } else if (c >= '0' && c <= '9') {
      digit = true;
      if (scale == 0) {
        value = value * 10 + (c - '0');
      } else {
        value += (c - '0') * scale;
        scale /= 10;
      }
    } else {
      return std::nullopt;
    }
  }
  // A text of just "." has no digit and is refused, while "5." and ".5" pass. No sign is accepted,
  // so the value cannot be negative.
  if (!digit || value > limit) return std::nullopt;
  return value;
}

std::optional<int> parse_count(const std::string& text, int lo, int hi) {
  // Nine digits at most keep the sum below 1,000,000,000, so the int cannot overflow before the
  // range check.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

std::optional<bool> parse_switch(const std::string& text) {
  if (text == "on" || text == "yes" || text == "1") return true;
  if (text == "off" || text == "no" || text == "0") return false;
  return std::nullopt;
}

std::string rate_text(int64_t rate) {
  // The larger unit is tried first, because a multiple of 1048576 is a multiple of 1024 as well:
  // 2097152 gives "2m", 1572864 gives "1536k". Zero stays "0" without a unit.
  if (rate > 0 && rate % (1024 * 1024) == 0) return std::to_string(rate / (1024 * 1024)) + "m";
  if (rate > 0 && rate % 1024 == 0) return std::to_string(rate / 1024) + "k";
  return std::to_string(rate);
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

bool is_usable_user_agent(const std::string& text) {
  if (text.empty() || text.size() > 512) return false;
  // Control characters are refused, line breaks among them, since a break would start a new line
  // in the file. The unsigned type lets bytes from 0x80 up pass; as signed values they could
  // compare below 0x20.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

NetworkOptions load_network_settings(const std::string& data_folder) {
  NetworkOptions options;
  std::string bytes;
  if (!read_file_bytes(network_file_path(data_folder), bytes, kFileMax)) return options;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(at, end - at);
    at = end + 1;
    const std::size_t eq = line.find('=');
    // Finding "=" proves the line is not empty, so line[0] exists. A "#" marks a comment in the
    // first column alone.
    if (eq == std::string::npos || line[0] == '#') continue;
    const std::string key = trimmed(line.substr(0, eq));
    // Everything after the first "=" belongs to the value, so a user agent may contain "=" itself.
    const std::string value = trimmed(line.substr(eq + 1));
    if (key == "robots") {
      // The fallback is the current member, not a fresh default: of two lines with one key the
      // later readable one wins, and an unreadable one changes nothing.
      options.robots = parse_switch(value).value_or(options.robots);
    } else if (key == "user-agent") {
      if (is_usable_user_agent(value)) options.user_agent = value;
    } else if (key == "connections-per-host") {
      options.connections_per_host =
          parse_count(value, 1, kMaxConnectionsPerHost).value_or(options.connections_per_host);
    } else if (key == "wait") {
      options.wait_seconds = parse_seconds(value, kMaxWaitSeconds).value_or(options.wait_seconds);
    } else if (key == "random-wait") {
      options.random_wait = parse_switch(value).value_or(options.random_wait);
    } else if (key == "limit-rate") {
      options.limit_rate = parse_rate(value).value_or(options.limit_rate);
    } else if (key == "tries") {
      options.tries = parse_count(value, 0, kMaxTries).value_or(options.tries);
    } else if (key == "timeout") {
      options.idle_timeout_seconds =
          parse_count(value, 1, kMaxIdleTimeoutSeconds).value_or(options.idle_timeout_seconds);
    }
  }
  return options;
}

bool store_network_settings(const std::string& data_folder, const NetworkOptions& o) {
  std::string text;
  text += "robots=" + std::string(o.robots ? "on" : "off") + "\n";
  // An unusable agent is replaced before writing, so it cannot break the line structure of the
  // file.
  text += "user-agent=" + (is_usable_user_agent(o.user_agent) ? o.user_agent : std::string(kDefaultUserAgent)) + "\n";
  text += "connections-per-host=" + std::to_string(o.connections_per_host) + "\n";
  text += "wait=" + seconds_text(o.wait_seconds) + "\n";
  text += "random-wait=" + std::string(o.random_wait ? "on" : "off") + "\n";
  text += "limit-rate=" + rate_text(o.limit_rate) + "\n";
  text += "tries=" + std::to_string(o.tries) + "\n";
  // The loader takes time-outs from 1 up, so zero or a negative value is written as the default.
  text +=
      "timeout=" + std::to_string(o.idle_timeout_seconds > 0 ? o.idle_timeout_seconds : kDefaultIdleTimeoutSeconds) +
      "\n";
  return replace_file_bytes(network_file_path(data_folder), text);
}

}  // namespace pagehaul
