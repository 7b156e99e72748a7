#pragma once
// The blocked (filter.kbv) and allowed (allow.kbv) keyword lists: two flag bytes
// ("1" on, "1" ignore case), then keywords each ended by 0x03. The tests run on
// the thread of a session's start sequence; the reader and writer on the UI thread
// for the filter dialog. Nothing is cached: every use reads the file again.
#include <string>
#include <string_view>
#include <vector>

namespace pagehaul {

struct SettingsContext;
struct ProgramPaths;
struct SettingsRecord;

inline constexpr std::size_t kKeywordMax = 255;  // longest keyword a list holds
inline constexpr int kKeywordsScanned = 8;       // only the first eight screen addresses
inline constexpr char kListTempSuffix[] = ".temp";
inline constexpr char kListSaveError[] = "保存列表出错！";

enum class KeywordScan {
  kMatch,             // a keyword occurs in the address
  kExhausted,         // no keyword of the first eight occurs
  kMissingSeparator,  // a keyword without its 0x03 ended the scan
  kNotOpened,         // the file could not be opened
};

// Looks for each of the first eight keywords of the list file in the address.
// ignore_case: ASCII letters match their other case and an empty keyword never
// matches; otherwise bytes must be equal and an empty keyword matches anything.
KeywordScan scan_keywords(const std::string& list_file, std::string_view address, bool ignore_case);

// true = the address passes. Both read the list flags from ctx.settings_record as
// load_settings left them.
bool blocked_test(const SettingsContext& ctx, std::string_view address);
bool allowed_test(const SettingsContext& ctx, std::string_view address);
// The same tests with the list flags of a given settings record (a copy taken
// when a page was launched, for threads that run beside the next start).
bool blocked_test(const SettingsRecord& record, const ProgramPaths& paths, std::string_view address);
bool allowed_test(const SettingsRecord& record, const ProgramPaths& paths, std::string_view address);

struct KeywordList {
  bool flags_read = false;  // false: the file was missing or shorter than two bytes
  bool on = false;
  bool ignore_case = false;
  std::vector<std::string> keywords;  // in file order
};

// The whole list for the filter dialog: every keyword up to the first one without
// its 0x03 (or longer than kKeywordMax bytes).
KeywordList read_keyword_list(const std::string& list_file);

// Writes the list to list_file + ".temp" and renames it over list_file, so the
// list in place is replaced only by a complete new one. Keywords that are empty,
// longer than kKeywordMax bytes or hold 0x03 are left out. Answers false (the
// list in place untouched) when the temporary file cannot be created or written
// or cannot take the list file's place; the dialog then shows kListSaveError.
bool write_keyword_list(const std::string& list_file, const KeywordList& list);

}  // namespace pagehaul
