/*
 * Builds the addresses for a version check, fetches a short reply and judges it by its leading
 * bytes. update_check runs the sequence: it collects the reply in a bounded buffer, has
 * reply_offers_update decide, and then shows a notice or a question through the WindowPort. The
 * decision itself touches neither network nor window, and nothing is kept between calls.
 */
#include "net/update_check.h"

#include <algorithm>
#include <cctype>

#include "base/format.h"
#include "base/matching.h"
#include "engine/http_client.h"
#include "window_port.h"

namespace pagehaul {

namespace {

constexpr std::size_t kReplyMax = 1000;
constexpr std::size_t kReplyMinimum = 30;
constexpr std::size_t kReadPiece = 256;
constexpr int kCurrentVersion = 34;

// Decimal conversion of exactly these characters: leading blanks and a sign are
// allowed, conversion stops at the first non-digit, no digits give 0.
int decimal_of(std::string_view digits) {
  // Callers pass at most three characters, so the int cannot overflow; "1x7" gives 1.
  std::size_t i = 0;
  while (i < digits.size() && std::isspace(static_cast<unsigned char>(digits[i]))) ++i;
  bool negative = false;
  if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
  int value = 0;
  for (; i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i])); ++i)
    value = value * 10 + (digits[i] - '0');
  return negative ? -value : value;
}

}  // namespace

std::string update_request_address(const UpdateServer& server, int skin) {
  std::string address = "http://" + server.host + "/checkversion.asp?filename=pagehaul_check&version=3.4";
  address += format("&skin=%d", skin);
  return address;
}

std::string update_download_address(const UpdateServer& server) {
  return "http://" + server.host + "/download.asp?filename=pagehaul_last&from=rovuzurazedo3.4";
}

bool reply_offers_update(std::string_view reply, std::string_view marker) {
  if (reply.size() > kReplyMax) reply = reply.substr(0, kReplyMax);
  // With the default 16-byte marker, the 30-byte minimum keeps both number fields (offsets 16-17
  // and 18-20) inside the reply.
  if (reply.size() < kReplyMinimum || marker.empty()) return false;
  const std::string text(reply);  // zero-terminated for the prefix matcher
  const std::string list(marker);
  if (prefix_match(text.c_str(), list.c_str()) != static_cast<int32_t>(marker.size())) return false;
  const std::size_t at = marker.size();
  // After the marker, "35001" reads as version 35 and offer 1 and is accepted; "34001" is not, as
  // the version must exceed 34.
  const int version = decimal_of(reply.substr(at, 2));
  const int offer = decimal_of(reply.substr(at + 2, 3));
  return version > kCurrentVersion && offer >= 1 && offer <= 127;
}

void update_check(const UpdateServer& server, int skin, WindowPort& port) {
  HttpClient http;
  HttpOptions options;
  options.connect_timeout_ms = server.connect_timeout_ms;
  options.total_timeout_ms = server.total_timeout_ms;
  if (!http.open(update_request_address(server, skin), options)) return;
  std::string reply(kReplyMax, '\0');
  std::size_t n = 0;
  while (n < kReplyMax) {
    // The last piece shrinks to the room left: after 768 bytes at most 232 are requested.
    const int64_t got = http.read(reply.data() + n, std::min(kReadPiece, kReplyMax - n));
    // An error drops even the bytes already received, while 0 ends the reply and what came is
    // judged.
    if (got < 0) return;
    if (got == 0) break;
    n += static_cast<std::size_t>(got);
  }
  reply.resize(n);
  http.close();
  if (!reply_offers_update(reply, server.marker)) {
    port.message_box(kNoNewVersion);
    return;
  }
  if (port.ask_yes_no(kUpgradeQuestion)) port.open_with_default_handler(update_download_address(server));
}

}  // namespace pagehaul
