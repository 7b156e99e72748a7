#include "settings/filter_lists.h"

#include <cstdio>

#include "context.h"
#include "engine/matching.h"

namespace pagehaul {

namespace {

// One keyword and its 0x03 always fit a block of this size.
constexpr std::size_t kBlockSize = kKeywordMax + 1;
constexpr long kKeywordsStart = 2;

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

class ListFile {
 public:
  explicit ListFile(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {}
  ~ListFile() {
    if (f_) std::fclose(f_);
  }
  ListFile(const ListFile&) = delete;
  ListFile& operator=(const ListFile&) = delete;
  bool is_open() const { return f_ != nullptr; }
  std::string read_at(long position, std::size_t n) {
    std::string bytes(n, '\0');
    if (std::fseek(f_, position, SEEK_SET) != 0) return {};
    bytes.resize(std::fread(bytes.data(), 1, n, f_));
    return bytes;
  }

 private:
  std::FILE* f_;
};

bool usable_keyword(const std::string& keyword) {
  return !keyword.empty() && keyword.size() <= kKeywordMax && keyword.find(kSeparator) == std::string::npos;
}

}  // namespace

KeywordScan scan_keywords(const std::string& list_file, std::string_view address, bool ignore_case) {
  ListFile file(list_file);
  if (!file.is_open()) return KeywordScan::kNotOpened;
  long position = kKeywordsStart;
  for (int examined = 0;; ++examined) {
    const std::string block = file.read_at(position, kBlockSize);
    if (block.empty() || examined == kKeywordsScanned) return KeywordScan::kExhausted;
    const std::size_t end = block.find(kSeparator);
    if (end == std::string::npos) return KeywordScan::kMissingSeparator;
    if (keyword_matches(address, std::string_view(block).substr(0, end), ignore_case)) return KeywordScan::kMatch;
    position += static_cast<long>(end) + 1;
  }
}

bool blocked_test(const Context& ctx, std::string_view address) {
  return blocked_test(ctx.settings_record, ctx.paths, address);
}

bool allowed_test(const Context& ctx, std::string_view address) {
  return allowed_test(ctx.settings_record, ctx.paths, address);
}

bool blocked_test(const SettingsRecord& r, const ProgramPaths& paths, std::string_view address) {
  if (r.byte(SettingsRecord::kBlockedOn) == 0) return true;
  if (address.empty()) return false;
  const bool ignore_case = r.byte(SettingsRecord::kBlockedIgnoreCase) != 0;
  return scan_keywords(paths.blocked_list_file, address, ignore_case) != KeywordScan::kMatch;
}

bool allowed_test(const SettingsRecord& r, const ProgramPaths& paths, std::string_view address) {
  if (r.byte(SettingsRecord::kAllowedOn) == 0) return true;
  if (address.empty()) return false;
  const bool ignore_case = r.byte(SettingsRecord::kAllowedIgnoreCase) != 0;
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
  ListFile file(list_file);
  if (!file.is_open()) return list;
  const std::string flags = file.read_at(0, 2);
  if (flags.size() < 2) return list;
  list.flags_read = true;
  list.on = flags[0] == '1';
  list.ignore_case = flags[1] == '1';
  for (long position = kKeywordsStart;;) {
    const std::string block = file.read_at(position, kBlockSize);
    const std::size_t end = block.find(kSeparator);
    if (block.empty() || end == std::string::npos) break;
    list.keywords.push_back(block.substr(0, end));
    position += static_cast<long>(end) + 1;
  }
  return list;
}

bool write_keyword_list(const std::string& list_file, const KeywordList& list) {
  const std::string temp = list_file + kListTempSuffix;
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  std::string bytes;
  bytes += list.on ? '1' : '0';
  bytes += list.ignore_case ? '1' : '0';
  for (const std::string& keyword : list.keywords) {
    if (!usable_keyword(keyword)) continue;
    bytes += keyword;
    bytes += kSeparator;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;  // a full disk shows up when the buffer is flushed
  // A failed write leaves the temporary file behind and the list in place as it was.
  if (!written || !closed) return false;
  // rename replaces the old list in one step: there is never a moment without one.
  return std::rename(temp.c_str(), list_file.c_str()) == 0;
}

}  // namespace pagehaul
