/*
 * Screens addresses against keyword files, and loads and saves those files whole. Both address
 * tests take their on and ignore-case settings from the settings record, not from the file, and
 * share scan_keywords, which steps over the two flag bytes. Each reads the scan's outcome its own
 * way: with its list on, the blocked test passes a non-empty address on anything but a match,
 * while the allowed test passes it only on certain outcomes.
 */
#include "settings/filter_lists.h"

#include "base/file_bytes.h"
#include "base/list_file.h"
#include "base/matching.h"
#include "settings/settings_context.h"

namespace pagehaul {

namespace {

// One keyword and its 0x03 always fit a block of this size.
constexpr std::size_t kBlockSize = kKeywordMax + 1;
constexpr std::size_t kKeywordsStart = 2;  // after the two flag bytes

// Only ASCII letters change, so the bytes of a multi-byte UTF-8 character must still match
// exactly.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool contains_nocase(std::string_view text, std::string_view needle) {
  if (needle.empty() || needle.size() > text.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    std::size_t j = 0;
    while (j < needle.size() && fold(text[i + j]) == fold(needle[j])) ++j;
    if (j == needle.size()) return true;
  }
  return false;
}

bool keyword_matches(std::string_view address, std::string_view keyword, bool ignore_case) {
  if (ignore_case) return contains_nocase(address, keyword);
  return address.find(keyword) != std::string_view::npos;  // an empty keyword is found at 0
}

// A 0x03 inside a keyword would split it in two when the file is read back.
bool usable_keyword(const std::string& keyword) {
  return !keyword.empty() && keyword.size() <= kKeywordMax && keyword.find(kSeparator) == std::string::npos;
}

}  // namespace

KeywordScan scan_keywords(const std::string& list_file, std::string_view address, bool ignore_case) {
  ListFileReader file(list_file, kBlockSize, kKeywordsStart);
  if (!file.is_open()) return KeywordScan::kNotOpened;
  for (int examined = 0;; ++examined) {
    const ListFileReader::Element keyword = file.next();
    // The limit is tested before the element's kind, so a ninth keyword without its 0x03 still
    // gives kExhausted; tested the other way round, it would make the allowed test pass.
    if (keyword.kind == ListFileReader::Kind::kEnd || examined == kKeywordsScanned) return KeywordScan::kExhausted;
    if (keyword.kind != ListFileReader::Kind::kEntry) return KeywordScan::kMissingSeparator;
    if (keyword_matches(address, keyword.bytes, ignore_case)) return KeywordScan::kMatch;
  }
}

bool blocked_test(const SettingsContext& ctx, std::string_view address) {
  return blocked_test(ctx.settings_record, ctx.paths, address);
}

bool allowed_test(const SettingsContext& ctx, std::string_view address) {
  return allowed_test(ctx.settings_record, ctx.paths, address);
}

bool blocked_test(const SettingsRecord& r, const ProgramPaths& paths, std::string_view address) {
  if (r.byte(SettingsRecord::kBlockedOn) == 0) return true;
  if (address.empty()) return false;
  const bool ignore_case = r.byte(SettingsRecord::kBlockedIgnoreCase) != 0;
  // A list that cannot be opened, or breaks off before a match, blocks nothing.
  return scan_keywords(paths.blocked_list_file, address, ignore_case) != KeywordScan::kMatch;
}

bool allowed_test(const SettingsRecord& r, const ProgramPaths& paths, std::string_view address) {
  if (r.byte(SettingsRecord::kAllowedOn) == 0) return true;
  if (address.empty()) return false;
  const bool ignore_case = r.byte(SettingsRecord::kAllowedIgnoreCase) != 0;
  // A list that breaks off before a match lets the address through, but one that cannot be opened
  // refuses it.
  switch (scan_keywords(paths.allowed_list_file, address, ignore_case)) {
    case KeywordScan::kMatch:
    case KeywordScan::kMissingSeparator:
      return true;
    case KeywordScan::kExhausted:
    case KeywordScan::kNotOpened:
      return false;
  }
  return false;
}

KeywordList read_keyword_list(const std::string& list_file) {
  KeywordList list;
  ListFileReader file(list_file, kBlockSize);
  if (!file.is_open()) return list;
  const std::string_view flags = file.peek(kKeywordsStart);
  if (flags.size() < kKeywordsStart) return list;
  list.flags_read = true;
  // Any byte other than '1' reads as off, here and for the case flag.
  list.on = flags[0] == '1';
  list.ignore_case = flags[1] == '1';
  file.seek(kKeywordsStart);
  for (ListFileReader::Element keyword = file.next(); keyword.kind == ListFileReader::Kind::kEntry;
       keyword = file.next())
    list.keywords.emplace_back(keyword.bytes);
  return list;
}

bool write_keyword_list(const std::string& list_file, const KeywordList& list) {
  std::string bytes;
  // A list that is on, minds case and holds "ads" and "pop" is written as "10ads", 0x03, "pop",
  // 0x03.
  bytes += list.on ? '1' : '0';
  bytes += list.ignore_case ? '1' : '0';
  for (const std::string& keyword : list.keywords) {
    if (!usable_keyword(keyword)) continue;
    bytes += keyword;
    bytes += kSeparator;
  }
  // A failed write leaves the list in place as it was.
  return write_beside(list_file, list_file + kListTempSuffix, bytes) == BesideWrite::kReplaced;
}

}  // namespace pagehaul
