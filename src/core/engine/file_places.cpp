#include "engine/file_places.h"

#include <vector>

#include "base/matching.h"
#include "engine/address_naming.h"
#include "engine/idn.h"
#include "engine/name_book.h"
#include "engine/save_paths.h"
#include "engine/saved_name.h"
#include "engine/url_resolve.h"

namespace pagehaul {

namespace {

constexpr char kTextFolder[] = "text";
constexpr char kTextExtension[] = ".txt";
constexpr char kDefaultTextFileName[] = "网页文本.txt";
constexpr char kDefaultTextName[] = "网页文本";
constexpr char kNoSchemeTextName[] = "index";

// The parts of an absolute address: authority, path (from its first "/"), query
// (without "?"); the fragment is left out.
struct UrlParts {
  std::string_view authority;
  std::string_view path;
  std::string_view query;
};

UrlParts parts_of(std::string_view url) {
  url = without_fragment(url);
  UrlParts parts;
  const std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t path_at = std::min(url.find_first_of("/?", start), url.size());
  parts.authority = url.substr(start, path_at - start);
  const std::size_t query_at = std::min(url.find('?', path_at), url.size());
  parts.path = url.substr(path_at, query_at - path_at);
  if (query_at < url.size()) parts.query = url.substr(query_at + 1);
  return parts;
}

std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    const std::size_t slash = std::min(path.find('/', i), path.size());
    out.push_back(path.substr(i, slash - i));
    i = slash + 1;
  }
  return out;
}

// A saved name leaves room for the number the name book may add ("N_" or
// "_N"), so the numbered name still fits the file system's 255 bytes.
constexpr std::size_t kNameMax = 240;

std::string fitted(std::string name) { return fit_file_name(std::move(name), kNameMax); }

// One path component of a saved name, as the site wrote it where that is safe.
std::string component_name(std::string_view encoded) { return fitted(safe_component(decoded_file_name(encoded))); }

bool ends_with_nocase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = text[text.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// "name" with "@query" before its extension (after it when keep_extension_last
// is false); "/" in the query would split the name, so it is written "%2F".
std::string with_query(std::string name, std::string_view query) {
  if (query.empty()) return name;
  std::string suffix = "@";
  for (const char c : query) {
    if (c == '/')
      suffix += "%2F";
    else
      suffix.push_back(c);
  }
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

// The wish for an address in the site layout: its folders and name on the server.
NameWish site_wish(std::string_view url, bool page, bool stylesheet) {
  const UrlParts parts = parts_of(url);
  std::vector<std::string_view> segments = segments_of(parts.path.empty() ? std::string_view("/") : parts.path);
  // segments[0] is the empty text before the path's first "/".
  NameWish wish;
  for (std::size_t i = 1; i + 1 < segments.size(); ++i) {
    if (segments[i].empty()) continue;  // "a//b" is a/b on disk
    if (!wish.subfolder.empty()) wish.subfolder += '/';
    wish.subfolder += component_name(segments[i]);
  }
  const std::string_view last = segments.size() > 1 ? segments.back() : std::string_view();
  std::string name = last.empty() ? std::string(kFolderIndexName) : component_name(last);
  if (page && (!parts.query.empty() || (!ends_with_nocase(name, ".html") && !ends_with_nocase(name, ".htm")))) {
    // "b.php?x=1" is "b.php@x=1.html": the query is part of the page's name.
    if (!parts.query.empty()) name = with_query(std::move(name) + ".", parts.query);
    if (!name.empty() && name.back() == '.') name.pop_back();
    name += ".html";
  } else {
    if (stylesheet && url_extension(url) != "css") name += ".css";
    name = with_query(std::move(name), parts.query);
  }
  wish.name = fitted(safe_component(name));
  return wish;
}

// The page file name of the kinds layout: the last segment of the address with
// server script extensions read as ".htm" and the query left out; a name
// without an extension is the default page name.
std::string kinds_page_name(std::string_view address) {
  const std::optional<PageAddressSplit> split = split_page_address(address);
  std::string name = split ? split->page_file_name : std::string(kDefaultPageName);
  for (const char* ext : {".aspx", ".asp", ".php", ".jsp"}) {
    const std::string from(ext);
    for (std::size_t at = name.find(from); at != std::string::npos; at = name.find(from, at + 4))
      name.replace(at, from.size(), ".htm");
  }
  const std::size_t dot = first_byte_of(name, '.');
  if (!name.empty() && dot != std::string::npos && dot > 0) {
    const std::size_t query = first_byte_of(name, '?');
    if (query != std::string::npos && query > 0) name.resize(query);
  } else {
    name = kDefaultPageName;
  }
  return component_name(name);
}

// The name a fetched file is saved under in the kinds layout (before its
// number): the last path segment; a stylesheet always ends in ".css", so that
// a browser reading the saved copy from disk takes it for one.
std::string kinds_file_name(std::string_view url, bool stylesheet) {
  std::string name = url_file_name(url);
  if (stylesheet) {
    if (name.empty()) name = "style";
    if (url_extension(url) != "css") name += ".css";
  }
  return component_name(name);
}

}  // namespace

std::string FilePlaces::kinds_folder() const {
  return save_folder_path(settings, settings.save_by_kind ? std::string_view() : std::string_view(site_folder_name),
                          {});
}

std::string FilePlaces::host_folder(std::string_view url) const {
  return settings.save_root.str() + "/" + kBySiteFolder + "/" + host_folder_name(url);
}

std::string FilePlaces::page(std::string_view address) const {
  const std::string key(without_fragment(address));
  if (settings.layout == SaveLayout::kSite) return book.place(host_folder(key), key, site_wish(key, true, false));
  NameWish wish;
  wish.name = kinds_page_name(key);
  return book.place(kinds_folder(), key, wish);
}

std::string FilePlaces::known_page(std::string_view address) const {
  const std::string key(without_fragment(address));
  return book.known_place(settings.layout == SaveLayout::kSite ? host_folder(key) : kinds_folder(), key);
}

std::string FilePlaces::page_folder(std::string_view address) const {
  if (settings.layout != SaveLayout::kSite) return kinds_folder();
  const NameWish wish = site_wish(without_fragment(address), true, false);
  const std::string folder = host_folder(address);
  return wish.subfolder.empty() ? folder : folder + "/" + wish.subfolder;
}

std::string FilePlaces::text(std::string_view address, std::string_view page_path) const {
  const std::string key = "text:" + std::string(without_fragment(address));
  NameWish wish;
  if (settings.layout == SaveLayout::kSite) {
    // Beside its page: "a/b.html" has its text in "a/b.txt".
    const std::string folder = host_folder(address);
    std::string page = page_path.empty() ? this->page(address) : std::string(page_path);
    const std::string_view below = std::string_view(page).substr(std::min(page.size(), folder.size() + 1));
    const std::size_t slash = below.rfind('/');
    wish.subfolder = slash == std::string_view::npos ? std::string() : std::string(below.substr(0, slash));
    std::string name(slash == std::string_view::npos ? below : below.substr(slash + 1));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    if (!settings.text_default_name.empty()) name = std::string(settings.text_default_name.view());
    wish.name = fitted(safe_component(name + kTextExtension));
    return book.place(folder, key, wish);
  }
  // Only the name comes from the address: "?" is left out of it, and it never
  // becomes ".", ".." or empty.
  std::string name = text_name(std::string(without_fragment(address)), settings.text_default_name.view());
  std::erase(name, '?');
  wish.subfolder = kTextFolder;
  wish.name = fitted(safe_component(decoded_file_name(name)) + kTextExtension);
  return book.place(kinds_folder(), key, wish);
}

std::string FilePlaces::file(std::string_view url, FileClass file_class, bool stylesheet, bool from_stylesheet) const {
  const std::string key(without_fragment(url));
  if (settings.layout == SaveLayout::kSite) return book.place(host_folder(key), key, site_wish(key, false, stylesheet));
  NameWish wish;
  wish.subfolder = kind_folder_of(file_class, from_stylesheet);
  const bool picture_default = wish.subfolder == kKinds[kPictures].folder && !settings.picture_default_name.empty();
  if (picture_default) {
    wish.form = NameWish::Form::kDefault;
    wish.name = std::string(settings.picture_default_name.view());
    wish.extension = url_extension(key);
  } else {
    wish.form = NameWish::Form::kNumbered;
    wish.name = kinds_file_name(key, stylesheet);
  }
  return book.place(kinds_folder(), key, wish);
}

std::string host_folder_name(std::string_view url) {
  std::string_view authority = parts_of(url).authority;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string name;
  if (!authority.empty() && authority.front() == '[') {
    name = site_name_rule(authority);  // an IPv6 literal, in its safe folder spelling
  } else {
    const std::size_t colon = authority.rfind(':');
    const std::string_view host = colon == std::string_view::npos ? authority : authority.substr(0, colon);
    name = host_to_utf8(host);
    if (colon != std::string_view::npos) name += std::string(authority.substr(colon));
  }
  if (name.empty()) return kUnknownSiteFolder;
  return safe_component(name);
}

std::string text_name(const std::string& address, std::string_view default_name) {
  std::string name;
  const int32_t k = prefix_match(address.c_str(), kSchemeList);
  if (k >= 7 && static_cast<std::size_t>(k) + 1 < address.size()) {
    const std::string rest = address.substr(static_cast<std::size_t>(k));
    const std::size_t j = last_byte_of(rest, '/');
    if (!default_name.empty())
      name = std::string(default_name) + kTextExtension;
    else if (j != std::string::npos && j + 1 < rest.size())
      name = rest.substr(j + 1);
    else
      name = kDefaultTextFileName;
  }
  if (name.empty()) return kNoSchemeTextName;
  const std::size_t d = last_byte_of(name, '.');
  return (d != std::string::npos && d > 0) ? name.substr(0, d) : std::string(kDefaultTextName);
}

std::string_view folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string relative_path(std::string_view from_folder, std::string_view to) {
  auto components = [](std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i <= path.size()) {
      const std::size_t slash = path.find('/', i);
      const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
      if (end > i) out.push_back(path.substr(i, end - i));
      if (slash == std::string_view::npos) break;
      i = slash + 1;
    }
    return out;
  };
  const std::vector<std::string_view> from = components(from_folder);
  const std::vector<std::string_view> target = components(to);
  std::size_t common = 0;
  while (common < from.size() && common + 1 < target.size() && from[common] == target[common]) ++common;
  std::string out;
  for (std::size_t i = common; i < from.size(); ++i) out += "../";
  for (std::size_t i = common; i < target.size(); ++i) {
    out += target[i];
    if (i + 1 < target.size()) out += '/';
  }
  return out;
}

std::string reference_between(std::string_view referrer_path, std::string_view target_path) {
  return local_reference(relative_path(folder_of(referrer_path), target_path));
}

}  // namespace pagehaul
