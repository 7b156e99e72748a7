#include "engine/address_naming.h"

#include <cctype>
#include <string>

#include "base/matching.h"
#include "base/utf8.h"
#include "engine/crawl_state.h"
#include "engine/url_resolve.h"

namespace pagehaul {

namespace {

// Longest address any 2000-byte address buffer holds (its terminator aside).
constexpr std::size_t kAddressMax = kAddressCapacity - 1;
// The naming strings the split fills.
constexpr std::size_t kNameMax = kHostCapacity - 1;
constexpr std::size_t kPageFolderMax = kPageFolderCapacity - 1;

constexpr char kHttp[] = "http://";
constexpr char kHttps[] = "https://";

int32_t scheme_match(std::string_view text) {
  const std::string subject(text);
  return prefix_match(subject.c_str(), kSchemeList);
}

bool ends_with_slash(std::string_view text) { return !text.empty() && text.back() == '/'; }

std::string concat(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return out;
}

// The page folder address followed by the reference, with exactly the one "/"
// the folder does not already end with.
std::string folder_join(std::string_view page_folder, std::string_view reference) {
  if (ends_with_slash(page_folder)) return concat(page_folder, reference);
  std::string out(page_folder);
  out.push_back('/');
  out.append(reference);
  return out;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The port behind a host, ":" included: nothing, or ":" and digits.
bool is_port_part(std::string_view text) { return text.empty() || (text[0] == ':' && all_digits(text.substr(1))); }

// "a.b.c.d" of four decimal numbers up to 255, with or without ":port".
bool is_ipv4_host(std::string_view host) {
  const std::size_t colon = host.find(':');
  if (colon != std::string_view::npos && !is_port_part(host.substr(colon))) return false;
  std::string_view rest = host.substr(0, colon);
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = rest.find('.');
    if ((part < 3) == (dot == std::string_view::npos)) return false;
    const std::string_view number = rest.substr(0, dot);
    if (number.size() > 3 || !all_digits(number)) return false;
    int value = 0;
    for (const char c : number) value = value * 10 + (c - '0');
    if (value > 255) return false;
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  return true;
}

// "[2001:db8::1]", "[::ffff:1.2.3.4]", "[fe80::1%25eth0]", with or without
// ":port": hex digits, ":" and "." inside the brackets, a zone of plain characters.
bool is_ipv6_host(std::string_view host) {
  if (host.empty() || host.front() != '[') return false;
  const std::size_t close = host.find(']');
  if (close == std::string_view::npos || !is_port_part(host.substr(close + 1))) return false;
  const std::string_view inside = host.substr(1, close - 1);
  const std::size_t zone = inside.find('%');
  const std::string_view address = inside.substr(0, zone);
  if (address.find(':') == std::string_view::npos) return false;
  for (const char c : address)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
  if (zone != std::string_view::npos) {
    const std::string_view name = inside.substr(zone + 1);
    if (name.empty()) return false;
    for (const char c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '%' && c != '-' && c != '.' && c != '_' && c != '~')
        return false;
  }
  return true;
}

}  // namespace

// The system code page here is UTF-8, whose multi-byte characters consist of
// bytes of 0x80 and above only: a plain byte search never stops inside one.
std::size_t last_byte_of(std::string_view text, char c) { return text.rfind(c); }
std::size_t first_byte_of(std::string_view text, char c) { return text.find(c); }

bool normalise_address(std::string& address, std::string_view base, std::string_view page_folder) {
  const std::string_view typed = until_zero(address);
  if (typed.empty()) return false;

  std::string work;
  work.reserve(typed.size());
  for (const char c : typed) {
    if (c == ' ') continue;
    work.push_back(c == '\\' ? '/' : c);
  }
  // An address longer than the address buffer would only be usable cut, and a
  // cut address names a different page: refuse it instead.
  if (work.empty() || work.size() > kAddressMax) return false;

  if (scheme_match(work) == 0) {
    std::string resolved = resolve_reference(work, ResolveVariant::kHostWithHttp, base, page_folder);
    if (resolved.empty()) return false;
    work = std::move(resolved);
  }
  // The crawl queue, the history and the session cache compare addresses by
  // their bytes: a typed address is spelled the way links are resolved, so a
  // page typed with "%e4%b8%ad" is the page a link writes as "中" or "%E4%B8%AD".
  // Escaping may make the address longer than a buffer holds: refused, not cut.
  if (is_http_url(work)) {
    std::string canonical = canonical_url(work);
    if (canonical.size() > kAddressMax) return false;
    work = std::move(canonical);
  }
  address = std::move(work);
  return true;
}

std::optional<PageAddressSplit> split_page_address(std::string_view address) {
  const std::string_view page = until_zero(address);
  const int32_t k = scheme_match(page);
  if (k < 7 || static_cast<std::size_t>(k) >= page.size() - 1) return std::nullopt;

  const std::string_view scheme = k == 8 ? std::string_view(kHttps) : std::string_view(kHttp);
  const std::string_view rest = page.substr(static_cast<std::size_t>(k));

  PageAddressSplit split;
  const std::size_t first_slash = first_byte_of(rest, '/');
  split.host = std::string(first_slash == std::string_view::npos ? rest : rest.substr(0, first_slash));
  split.base = concat(scheme, split.host);

  const std::size_t j = last_byte_of(rest, '/');
  if (j != std::string_view::npos && j < rest.size() - 1) {
    split.page_folder = concat(scheme, rest.substr(0, j));
    split.page_file_name = std::string(rest.substr(j + 1));
  } else {
    split.page_folder = concat(scheme, rest);
    split.page_file_name = kDefaultPageName;
  }

  // The naming strings have fixed sizes. A cut host or folder would send every
  // relative reference of the page to a wrong address, so such a page is not
  // split at all (the base checks the host too: it is the host behind a scheme).
  if (split.host.size() > kNameMax || split.base.size() > kNameMax || split.page_folder.size() > kPageFolderMax)
    return std::nullopt;
  return split;
}

std::string site_name_rule(std::string_view host) {
  const std::string_view h = until_zero(host);
  const std::string_view top_level(kTopLevelText);
  // An address is no name with a registrable part: "10.0.0.1" and "127.0.0.1"
  // are two servers, whose pages must not share a folder (the rule would make
  // both "0.1"), and an IPv6 literal's dots are those of an embedded IPv4 one.
  if (is_ipv4_host(h) || is_ipv6_host(h)) return std::string(h);

  const std::size_t d1 = last_byte_of(h, '.');
  if (d1 == std::string_view::npos || d1 == 0) return std::string(h);

  const std::string_view l1 = h.substr(0, d1);
  const std::size_t d2 = last_byte_of(l1, '.');
  std::size_t cut = 0;
  if (d2 != std::string_view::npos && d2 != 0) {
    // The second-to-last label decides: a known top-level text (".com" in
    // ".com.cn", or any piece of the text such as ".co") belongs to the suffix.
    const std::string_view r = l1.substr(d2);
    if (top_level.find(r) != std::string_view::npos) {
      const std::size_t d3 = last_byte_of(l1.substr(0, d2), '.');
      cut = (d3 != std::string_view::npos && d3 != 0) ? d3 : 0;
    } else {
      cut = d2;
    }
  }
  if (cut == 0) return std::string(h);
  return std::string(h.substr(cut + 1));
}

std::string resolve_reference(std::string_view reference, ResolveVariant variant, std::string_view base,
                              std::string_view page_folder, std::string_view current_page) {
  const std::string_view f = until_zero(reference);
  const std::string_view b = until_zero(base);
  const std::string_view d = until_zero(page_folder);
  if (scheme_match(f) != 0) return std::string(f);

  const bool rooted = !f.empty() && f.front() == '/';
  std::string result;
  std::size_t limit = kAddressMax;
  switch (variant) {
    case ResolveVariant::kJoinOnly:
      result = (rooted && !ends_with_slash(b)) ? concat(b, f) : folder_join(d, f);
      break;
    case ResolveVariant::kHostWithPageScheme:
      limit = kAddressCapacity;
      if (b.empty()) {
        result = concat(scheme_match(until_zero(current_page)) == 8 ? kHttps : kHttp, f);
      } else {
        result = rooted ? concat(b, f) : folder_join(d, f);
      }
      break;
    case ResolveVariant::kHostWithHttp:
      if (b.empty()) {
        result = concat(kHttp, f);
      } else {
        result = rooted ? concat(b, f) : folder_join(d, f);
      }
      break;
  }
  // Too long for an address buffer: answer no address rather than a cut one,
  // which would name a different file. An empty address is never queued.
  if (result.size() > limit) return {};
  return result;
}

}  // namespace pagehaul
