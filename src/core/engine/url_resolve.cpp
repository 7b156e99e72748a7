#include "engine/url_resolve.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/idn.h"

namespace pagehaul {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The end of the path part: the first "?" or "#".
std::size_t path_end(std::string_view url) {
  const std::size_t end = url.find_first_of("?#");
  return end == std::string_view::npos ? url.size() : end;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// RFC 3986 unreserved: the same character escaped or not.
bool is_unreserved(unsigned char c) {
  return is_alpha(static_cast<char>(c)) || is_digit(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

// Bytes a path or query may not hold raw that are escaped: what a browser or
// curl escapes before sending, and what RFC 3986 leaves out of both. Control
// characters are not among them: the queue and record files use some as
// separators, and an address holding one is refused at the door, never turned
// into a storable address by escaping (libcurl refuses them raw).
bool must_escape(unsigned char c) {
  return c == ' ' || c >= 0x80 || (c > 0x20 && c != 0x7F && std::strchr("\"<>\\^`{|}", c) != nullptr);
}

void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

// A path and query (no fragment) in the one spelling canonical_url describes,
// dot segments aside.
void append_canonical_escapes(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      const auto decoded = static_cast<unsigned char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      if (is_unreserved(decoded))
        out.push_back(static_cast<char>(decoded));
      else
        append_escape(out, decoded);
      i += 2;
    } else if (must_escape(c)) {
      append_escape(out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

// Where the path of a reference begins: behind "scheme://authority" or
// "//authority", at 0 when it has no authority. The authority ends at the first
// "/" or "?" (the fragment is gone by then).
std::size_t path_start(std::string_view text) {
  std::size_t authority = std::string_view::npos;
  if (text.substr(0, 2) == "//") {
    authority = 2;
  } else if (!text.empty() && is_alpha(text[0])) {
    std::size_t i = 1;
    while (i < text.size() &&
           (is_alpha(text[i]) || is_digit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
      ++i;
    if (text.substr(i, 3) == "://") authority = i + 3;
  }
  if (authority == std::string_view::npos) return 0;
  const std::size_t end = text.find_first_of("/?", authority);
  return end == std::string_view::npos ? text.size() : end;
}

// The host of a parsed address in its one spelling: lower case, an
// international name in punycode, an IPv6 literal's zone (after "%") as given.
void canonical_host(CURLU* url) {
  char* raw = nullptr;
  if (curl_url_get(url, CURLUPART_HOST, &raw, 0) != CURLUE_OK || !raw) return;
  const std::string host(raw);
  curl_free(raw);
  std::string spelled = host;
  if (!host.empty() && host.front() == '[') {
    const std::size_t zone = spelled.find('%');
    for (std::size_t i = 0; i < spelled.size() && i < zone; ++i) spelled[i] = lower(spelled[i]);
  } else {
    // A name libidn2 refuses keeps its spelling: it cannot be looked up anyway.
    if (std::optional<std::string> ascii = host_to_ascii(host)) spelled = std::move(*ascii);
    for (char& c : spelled) c = lower(c);
  }
  if (spelled != host) curl_url_set(url, CURLUPART_HOST, spelled.c_str(), 0);
}

// The fast paths. A page's references are mostly plain relative names against
// a page address that is canonical already; joining those needs no parser, and
// parsing each of them twice through libcurl (the join, then the one spelling)
// was a tenth of a crawl's CPU. Whatever is not plain in the sense below takes
// the parser's way, so both ways answer the same.

// A character canonical_url leaves as it is wherever it stands in a path or a
// query: no escape to make or undo, nothing that starts a scheme or a fragment.
bool is_plain_char(char c) {
  return is_unreserved(static_cast<unsigned char>(c)) || (c != '\0' && std::strchr("/?=&+,;!$'()*@", c) != nullptr);
}

// A host as canonical_url spells it, that no parser would spell otherwise: a
// lower-case name that cannot be read as an IPv4 number in any base, or a
// dotted-decimal IPv4 address in its short form. Punycode labels go the long way.
bool is_plain_host(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos)
    return false;
  bool hex_like = true;  // only characters a number in some base could hold
  for (const char c : host) {
    if (!((c >= 'a' && c <= 'z') || is_digit(c) || c == '.' || c == '-')) return false;
    if (!(is_digit(c) || (c >= 'a' && c <= 'f') || c == 'x' || c == '.')) hex_like = false;
  }
  if (host.starts_with("xn--") || host.find(".xn--") != std::string_view::npos) return false;
  if (!hex_like) return true;
  int parts = 0;
  for (std::size_t at = 0; at <= host.size(); ++parts) {
    const std::size_t dot = std::min(host.find('.', at), host.size());
    const std::string_view part = host.substr(at, dot - at);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (const char c : part) {
      if (!is_digit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    at = dot + 1;
  }
  return parts == 4;
}

// A path (from its "/") and query in which nothing would change: plain
// characters, no empty, "." or ".." segment.
bool is_plain_path_and_query(std::string_view text) {
  const std::size_t query = text.find('?');
  const std::string_view path = text.substr(0, query);
  for (const char c : text)
    if (!is_plain_char(c)) return false;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    const std::string_view segment = path.substr(at, slash - at);
    if (segment == "." || segment == ".." || (segment.empty() && at > 0 && slash < path.size())) return false;
    at = slash + 1;
  }
  return query == std::string_view::npos || query + 1 < text.size();  // an empty query may be dropped
}

// Where the path begins when url (no fragment) is an http(s) address already
// in its one spelling by the rules above; 0 when it may not be.
std::size_t plain_url_path_start(std::string_view url) {
  std::size_t at = 0;
  int default_port = 0;
  if (url.starts_with("http://")) {
    at = 7;
    default_port = 80;
  } else if (url.starts_with("https://")) {
    at = 8;
    default_port = 443;
  } else {
    return 0;
  }
  const std::size_t slash = url.find('/', at);
  if (slash == std::string_view::npos) return 0;  // the empty path is spelled "/"
  std::string_view authority = url.substr(at, slash - at);
  if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port[0] == '0') return 0;
    int value = 0;
    for (const char c : port) {
      if (!is_digit(c)) return 0;
      value = value * 10 + (c - '0');
    }
    if (value > 65535 || value == default_port) return 0;
    authority = authority.substr(0, colon);
  }
  if (!is_plain_host(authority) || !is_plain_path_and_query(url.substr(slash))) return 0;
  return slash;
}

// The join of a plain reference (no fragment) with a plain base, or nullopt
// when either is not plain: a plain absolute address, or a reference with no
// scheme, no authority, no dot segment, no escape, joined by RFC 3986 5.2.2
// without anything to remove.
std::optional<std::string> join_plain(std::string_view base, std::string_view reference) {
  // An absolute address in its one spelling is its own join (a saved page's
  // links to pages not saved yet are such).
  if (plain_url_path_start(reference) != 0) return std::string(reference);
  if (reference.empty() || reference.starts_with("//") || reference.find(':') != std::string_view::npos)
    return std::nullopt;
  const std::size_t path_at = plain_url_path_start(base);
  if (path_at == 0) return std::nullopt;
  // Checked as a path of its own: "/" + a relative reference has the same segments.
  const bool rooted = reference.front() == '/';
  const bool query_only = reference.front() == '?';
  std::string checked;
  if (!rooted) checked.push_back('/');
  checked.append(reference);
  if (!is_plain_path_and_query(checked)) return std::nullopt;
  const std::size_t base_path_end = std::min(base.find('?', path_at), base.size());
  std::string joined;
  if (rooted) {
    joined.reserve(path_at + reference.size());
    joined.append(base.substr(0, path_at));
  } else if (query_only) {
    joined.reserve(base_path_end + reference.size());
    joined.append(base.substr(0, base_path_end));
  } else {
    const std::size_t last_slash = base.rfind('/', base_path_end - 1);
    joined.reserve(last_slash + 1 + reference.size());
    joined.append(base.substr(0, last_slash + 1));
  }
  joined.append(reference);
  return joined;
}

}  // namespace

std::string clean_reference(std::string_view reference) {
  std::size_t begin = 0;
  std::size_t end = reference.size();
  while (begin < end && is_ascii_space(reference[begin])) ++begin;
  while (end > begin && is_ascii_space(reference[end - 1])) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char c = reference[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    out.push_back(c == '\\' ? '/' : c);
  }
  return out;
}

bool is_same_document_reference(std::string_view cleaned) { return cleaned.empty() || cleaned.front() == '#'; }

std::optional<std::string> resolve_url(std::string_view base, std::string_view reference) {
  const std::string ref = clean_reference(reference);
  if (is_same_document_reference(ref) || ref.find('\0') != std::string::npos) return std::nullopt;
  // The joined address takes its fragment from the reference alone (RFC 3986
  // 5.2.2), so libcurl never sees it: a fragment is kept as written.
  const std::string_view body = without_fragment(ref);
  const std::string_view fragment = fragment_of(ref);
  if (std::optional<std::string> joined = join_plain(without_fragment(base), body)) {
    joined->append(fragment);
    return joined;
  }
  // The path and query are escaped the canonical way before the join: a space
  // goes as %20 in the query too (libcurl's own encoding writes "+", another
  // character there), and "%2e%2e" is a ".." segment when dot segments go.
  const std::size_t path_at = path_start(body);
  std::string spelled(body.substr(0, path_at));
  append_canonical_escapes(spelled, body.substr(path_at));

  UrlHandle url(curl_url());
  if (!url) return std::nullopt;
  // The base's own fragment has no part in the join (libcurl would keep it
  // before a query-only reference's query).
  const std::string base_text(without_fragment(base));
  if (curl_url_set(url.get(), CURLUPART_URL, base_text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, spelled.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  const std::string joined(text);
  curl_free(text);
  if (!is_http_url(joined)) return std::nullopt;
  // The base may be spelled any way a server's redirect spelled it.
  std::string result = canonical_url(joined);
  result.append(fragment);
  return result;
}

std::string canonical_url(std::string_view absolute_url) {
  const std::string as_given(absolute_url);
  if (!is_http_url(absolute_url)) return as_given;
  const std::string_view body = without_fragment(absolute_url);
  if (plain_url_path_start(body) != 0) return as_given;  // spelled so already
  // A zero byte would end the text libcurl reads early: another address.
  if (body.find('\0') != std::string_view::npos) return as_given;
  const std::size_t path_at = path_start(body);
  // libcurl refuses controls and spaces in a host or login.
  for (const char c : body.substr(0, path_at))
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return as_given;
  std::string spelled(body.substr(0, path_at));
  append_canonical_escapes(spelled, body.substr(path_at));

  UrlHandle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, spelled.c_str(), 0) != CURLUE_OK) return as_given;
  canonical_host(url.get());
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, CURLU_NO_DEFAULT_PORT) != CURLUE_OK || !text) return as_given;
  std::string result(text);
  curl_free(text);
  result.append(fragment_of(absolute_url));
  return result;
}

bool is_http_url(std::string_view text) {
  auto has_prefix = [&](std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return has_prefix("http://") || has_prefix("https://");
}

std::string_view without_fragment(std::string_view url) {
  const std::size_t hash = url.find('#');
  return hash == std::string_view::npos ? url : url.substr(0, hash);
}

std::string_view fragment_of(std::string_view url) {
  const std::size_t hash = url.find('#');
  return hash == std::string_view::npos ? std::string_view() : url.substr(hash);
}

std::string url_file_name(std::string_view url) {
  const std::string_view path = url.substr(0, path_end(url));
  const std::size_t scheme = path.find("://");
  const std::size_t host_start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash < host_start) return {};
  return std::string(path.substr(slash + 1));
}

std::string url_extension(std::string_view url) {
  const std::string name = url_file_name(url);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= name.size()) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

}  // namespace pagehaul
