#pragma once
// Turning addresses into absolute addresses and into names: the address
// normaliser, the page address split, the site name rule and the reference
// resolver. Searches for "/", "\", "." and "?" are plain byte searches: every
// byte of a multi-byte UTF-8 character is 0x80 or above, so none of them stops
// inside one. Other encodings get no such care: a GBK character whose second
// byte is 0x5C is found as a "\".
#include <optional>
#include <string>
#include <string_view>

namespace pagehaul {

// The top-level text of the site name rule, spelled exactly so.
inline constexpr char kTopLevelText[] =
    ".com.org.gov.edu.mil.biz.name.info.mobi.pro.travel.museum.int.areo.post.rec.asia";
inline constexpr char kDefaultPageName[] = "网页.htm";

// Normalises a typed or queued address in place: "\" becomes "/", spaces are left
// out, an address without "http://" or "https://" is resolved by the normaliser
// variant against base and page_folder, and the absolute address is given its
// canonical spelling (canonical_url), the one links resolve to. Answers false
// (address left as it was) when nothing is left or the result would not fit
// 1999 bytes.
bool normalise_address(std::string& address, std::string_view base, std::string_view page_folder);

struct PageAddressSplit {
  std::string host;
  std::string base;  // "http://" or "https://" + host
  std::string page_folder;
  std::string page_file_name;  // "网页.htm" for an address ending in "/" or without a path
};
// Runs only when 7 <= scheme prefix length < length - 1; nullopt otherwise, and
// for parts too long for the naming strings (never for an address that fits an
// address buffer).
std::optional<PageAddressSplit> split_page_address(std::string_view address);

// The registrable name of a site, from its host (":port" included, as the page
// address split gives it). A host name keeps its last two labels, or three
// behind a known second-level suffix. A host that is an address is its own
// site, whole: IPv4 "a.b.c.d" and an IPv6 literal in brackets, each with its
// port ("127.0.0.1:8080", "[::1]:8080"). Brackets and colons are kept: they are
// legal in a Linux folder name, readable, and no host name holds a "[", so the
// folder of an IPv6 server never meets the folder of a named one.
std::string site_name_rule(std::string_view host);

// How a reference without a scheme is made absolute. All three join a rooted
// reference to the base address and any other to the page folder address;
// they differ where that base is missing or ends in "/".
enum class ResolveVariant {
  // Joins only: a rooted reference goes to the page folder when the base ends in
  // "/"; an empty base is joined as it is.
  kJoinOnly,
  // An empty base reads the reference as a host, with the scheme of the current
  // page (https or http); the answer may fill a whole address buffer.
  kHostWithPageScheme,
  // An empty base reads the reference as a host, with http.
  kHostWithHttp,
};
// Makes a reference absolute against the base address and the page folder
// address; a reference with a scheme is answered as it is. current_page is read
// by kHostWithPageScheme only.
std::string resolve_reference(std::string_view reference, ResolveVariant variant, std::string_view base,
                              std::string_view page_folder, std::string_view current_page = {});

// Positions of the last (first) byte c in text; npos when absent.
std::size_t last_byte_of(std::string_view text, char c);
std::size_t first_byte_of(std::string_view text, char c);

}  // namespace pagehaul
