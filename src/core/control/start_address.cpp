/*
 * Turns typed text into a fetchable address in one pass: trim, scheme check, escaping of spaces,
 * host conversion, then the length check. The first failing step sets the refusal and message and
 * returns with the address still empty. The login lookup is separate and leaves the parsing to
 * libcurl's URL handle. Neither path keeps state between calls.
 */
#include "control/start_address.h"

#include <curl/curl.h>

#include "base/format.h"
#include "engine/http_share.h"
#include "engine/idn.h"

namespace pagehaul {

namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme written before the first ':' ("mailto", "ftp"), or "" when the
// text has none (a bare host, or "host:port").
std::string written_scheme(const std::string& s) {
  const std::size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  if (!((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return {};
  for (std::size_t i = 0; i < colon; ++i)
    if (!is_scheme_char(s[i])) return {};
  // "localhost:8080/x" is a host and a port.
  if (colon + 1 < s.size() && s[colon + 1] >= '0' && s[colon + 1] <= '9') return {};
  std::string scheme = s.substr(0, colon);
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return scheme;
}

}  // namespace

StartAddress check_start_address(const std::string& typed, std::size_t max_bytes) {
  StartAddress out;
  const std::size_t b = typed.find_first_not_of(" \t\r\n\f\v");
  std::string text =
      b == std::string::npos ? std::string() : typed.substr(b, typed.find_last_not_of(" \t\r\n\f\v") - b + 1);

  const std::string scheme = written_scheme(text);
  if (!scheme.empty() && scheme != "http" && scheme != "https") {
    out.refusal = Refusal::kUnsupportedScheme;
    out.message = format(kUnsupportedScheme, (scheme + ":").c_str());
    return out;
  }
  std::string encoded;
  for (char c : text) {
    if (c == ' ')
      encoded += "%20";
    else
      encoded += c;
  }
  // The host: after "scheme://" (or from the start), up to the path, without
  // a login and a port.
  const std::size_t slashes = encoded.find("://");
  const std::size_t host_begin_raw = slashes == std::string::npos ? 0 : slashes + 3;
  std::size_t authority_end = encoded.find_first_of("/?#", host_begin_raw);
  if (authority_end == std::string::npos) authority_end = encoded.size();
  const std::size_t at = encoded.substr(0, authority_end).rfind('@');
  const std::size_t host_begin = at == std::string::npos || at < host_begin_raw ? host_begin_raw : at + 1;
  std::size_t host_end = encoded.find(':', host_begin);
  // A ':' beyond the authority belongs to the path or query, not to a port.
  if (host_end == std::string::npos || host_end > authority_end) host_end = authority_end;
  const std::string host = encoded.substr(host_begin, host_end - host_begin);
  const std::optional<std::string> ascii = host_to_ascii(host);
  if (!ascii) {
    out.refusal = Refusal::kUnsupportedAddress;
    out.message = format(kBadHostName, host.c_str());
    return out;
  }
  encoded.replace(host_begin, host.size(), *ascii);

  // Measured last because each space grows to three bytes and the ASCII host may be longer than
  // the typed one; exactly max_bytes still passes.
  if (encoded.size() > max_bytes) {
    out.refusal = Refusal::kAddressTooLong;
    out.message = format(kAddressTooLong, encoded.size(), max_bytes);
    return out;
  }
  out.address = std::move(encoded);
  return out;
}

std::optional<AddressLogin> address_login(const std::string& address) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<AddressLogin> login;
  char *user = nullptr, *password = nullptr;
  if (curl_url_set(u, CURLUPART_URL, address.c_str(), CURLU_DEFAULT_SCHEME) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_USER, &user, CURLU_URLDECODE) == CURLUE_OK && user) {
    // The result may be ignored: without a password the pointer stays null and becomes "" below.
    curl_url_get(u, CURLUPART_PASSWORD, &password, CURLU_URLDECODE);
    char* plain = nullptr;
    // The login is removed before the URL is read back, so address_parts sees none; user and
    // password are already separate copies, released at the end.
    curl_url_set(u, CURLUPART_USER, nullptr, 0);
    curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
    if (curl_url_get(u, CURLUPART_URL, &plain, 0) == CURLUE_OK) {
      if (const auto parts = address_parts(plain))
        login = AddressLogin{parts->host_port, user, password ? password : ""};
    }
    curl_free(plain);
  }
  curl_free(user);
  curl_free(password);
  curl_url_cleanup(u);
  return login;
}

}  // namespace pagehaul
