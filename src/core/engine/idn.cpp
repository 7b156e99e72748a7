/*
 * Converts host names between their Unicode and ASCII ("xn--") forms with libidn2. Both functions
 * return plain input early and free the library's result after copying it.
 */
#include "engine/idn.h"

#include <idn2.h>

#include <cstdlib>

namespace pagehaul {

namespace {

bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::optional<std::string> host_to_ascii(std::string_view host) {
  if (is_ascii(host)) return std::string(host);
  char* out = nullptr;
  const std::string input(host);
  // The current rules come first because they keep letters the older ones replace: "faß.de"
  // becomes "xn--fa-hia.de" here, but "fass.de" under the transitional rules.
  int rc = idn2_to_ascii_8z(input.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  // Names valid only under the older rules (IDNA 2003) are still read as browsers do.
  if (rc != IDN2_OK) rc = idn2_to_ascii_8z(input.c_str(), &out, IDN2_TRANSITIONAL | IDN2_NFC_INPUT);
  if (rc != IDN2_OK || !out) return std::nullopt;
  std::string ascii(out);
  idn2_free(out);
  return ascii;
}

std::string host_to_utf8(std::string_view host) {
  if (host.find("xn--") == std::string_view::npos && host.find("XN--") == std::string_view::npos)
    return std::string(host);
  // A port stays as it is.
  std::string_view port;
  // "xn--fa-hia.de:8080" is split at its last colon, so only the name is decoded and ":8080" is
  // put back, also when decoding fails.
  if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon);
    host = host.substr(0, colon);
  }
  const std::string input(host);
  char* out = nullptr;
  if (idn2_to_unicode_8z8z(input.c_str(), &out, 0) != IDN2_OK || !out) return input + std::string(port);
  std::string utf8(out);
  idn2_free(out);
  return utf8 + std::string(port);
}

}  // namespace pagehaul
