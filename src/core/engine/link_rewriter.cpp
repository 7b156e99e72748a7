#include "engine/link_rewriter.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/matching.h"

namespace pagehaul {

namespace {

// Video extensions the link thread numbers that the all-extension list lacks. The
// rewriter scans for them too, so that every video reference the link thread
// numbers is rewritten with the same number (".rmvb" is found as ".rm" followed by
// a letter and is, as there, no extension).
constexpr char kUnlistedVideoList[] = ".rm\003.rmvb\003.mov\003.avi";

// How far behind an extension the dot-blanking reaches.
constexpr std::ptrdiff_t kBlankingReach = 24;
// Longest follow-on entry (without its separator): the dispatcher refuses longer ones
// and would then hand out nothing after them.
constexpr std::size_t kFollowOnEntryMax = 511;
// Number written for a picture whose entry could not be added to the follow-on
// list: the dispatcher numbers entries from 1, so this names no file it saves.
constexpr int kUnlistedPictureNumber = 0;

inline bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Every extension the rewriter numbers, in the order the first-match finder ranks
// them at one position.
constexpr char kRewriteList[] =
    ".css\003.js\003.rar\003.zip\003.exe\003.jpg\003.jpeg\003.bmp\003.gif\003.png\003.tif\003.psd\003"
    ".mp3\003.mid\003.ram\003.wav\003.wma\003.swf\003.flv\003.wmv\003.asf\003.mpg\003.mpeg\003"
    ".rm\003.rmvb\003.mov\003.avi";
constexpr bool joins_all_and_unlisted(const char* list) {
  std::size_t i = 0;
  for (const char* a = kAllExtensionList; *a; ++a)
    if (list[i++] != *a) return false;
  if (list[i++] != kSeparator) return false;
  for (const char* a = kUnlistedVideoList; *a; ++a)
    if (list[i++] != *a) return false;
  return list[i] == '\0';
}
static_assert(joins_all_and_unlisted(kRewriteList),
              "the rewrite list is the all-extension list followed by the unlisted video list");

// Where a reference ends when it is followed by "." and more: the dot and the letters
// and digits after it (up to 24 bytes behind the extension) become spaces, so the
// saved page and the link thread both see the extension as the reference's end.
void blank_trailing_dots(char* x, int32_t m) {
  char* p = x + m;
  if (*p != '.') return;
  *p++ = ' ';
  while (p - x < kBlankingReach && is_ascii_alnum(*p)) *p++ = ' ';
}

// The start of the reference ending in the extension at x, found exactly as the link
// thread finds it: a "url=" reference starts behind "url=", and one that follows
// FlashVars=" or value=" counts as none. nullptr when there is none.
char* find_reference_start(char* buffer, char* x) {
  char* start = const_cast<char*>(reference_start(buffer, x));
  if (!start) return nullptr;
  if (prefix_match(start, kUrlList) > 0) {
    const char* old = start;
    start += 4;
    if (old - buffer >= 11 && prefix_match(old - 11, kFlashVarsList) > 0) return nullptr;
    if (old - buffer >= 7 && prefix_match(old - 7, kValueList) > 0) return nullptr;
  }
  // A space or "=" that the scan left in front of the name, and a quote behind it.
  if (start[0] != '\0' && start[1] == ' ') ++start;
  if (start[0] == '=' || (start[0] != '\0' && start[1] == '"')) ++start;
  return start;
}

// The position of entry in the follow-on list (1 for the first), 0 when absent.
// Whole entries are compared, so "p.gif" never matches inside "x/p.gif".
int entry_number(const std::string& list, std::string_view entry) {
  int number = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] != kSeparator) continue;
    ++number;
    if (std::string_view(list).substr(start, i - start) == entry) return number;
    start = i + 1;
  }
  return 0;
}

// CSS mode: the number of a picture saved next to the CSS file. It is the entry's
// position in the follow-on list, which is the number the resource dispatcher saves
// that picture under, also for a picture met again and for pictures of a second CSS
// file of the same page. Called on a worker thread; the list lock serialises the
// workers that rewrite at once.
int follow_on_number(EngineState& state, std::string_view entry) {
  if (entry.empty() || entry.size() > kFollowOnEntryMax) return kUnlistedPictureNumber;
  std::string with_separator(entry);
  with_separator += kSeparator;
  std::lock_guard lock(state.list_lock);
  const std::string& bytes = state.follow_on.bytes();
  if (const int known = entry_number(bytes, entry)) return known;
  if (!state.follow_on.append(with_separator)) return kUnlistedPictureNumber;
  return entry_number(state.follow_on.bytes(), entry);
}

// Numbers are printed as signed 16-bit decimals, as the saved files are named.
inline int as_printed(int32_t counter) { return static_cast<int16_t>(counter); }

class Writer {
 public:
  explicit Writer(OutputFile& out) : out_(out) {}
  // A piece that is not stored whole is a failure: the saved copy would lack bytes.
  bool write(const char* from, std::size_t n) {
    if (n == 0) return true;
    const std::size_t stored = out_.write(from, n);
    total_ += static_cast<int64_t>(stored);
    return stored == n;
  }
  int64_t total() const { return total_; }

 private:
  OutputFile& out_;
  int64_t total_ = 0;
};

}  // namespace

int64_t rewrite_links(char* buffer, OutputFile& out, RewriteMode mode, EngineState& state) {
  if (!buffer) return 0;
  struct Counters {
    int32_t picture = 1, video = 1, flash = 1, music = 1, css = 1;
  } counters;
  Writer writer(out);
  char* begin = buffer;
  char* const end = buffer + std::strlen(buffer);

  // The blanking below only turns bytes into spaces, which no extension holds: the
  // scanner may keep what it found across it.
  FirstMatchScanner scanner(buffer, kRewriteList);
  const auto next_extension = [&](char* from, int32_t& length) {
    return const_cast<char*>(scanner.next(from, &length));
  };
  int32_t m = 0;
  for (char* x = next_extension(buffer, m); x; x = (x + 4 <= end) ? next_extension(x + 4, m) : nullptr) {
    blank_trailing_dots(x, m);
    // ".js" in ".json", ".tif" in ".tiff": no extension, as the link thread sees it.
    if (is_ascii_alnum(x[m])) continue;
    char* start = find_reference_start(buffer, x);
    if (!start) continue;

    if (start > begin && !writer.write(begin, static_cast<std::size_t>(start - begin))) return 0;

    char prefix[64];
    if (mode == RewriteMode::kCss && prefix_match(x, kPictureList) > 0) {
      const char* entry_end = x + m;
      const std::string_view entry(start, entry_end > start ? static_cast<std::size_t>(entry_end - start) : 0);
      std::snprintf(prefix, sizeof prefix, "%d_", as_printed(follow_on_number(state, entry)));
    } else {
      const char* folder = "css";
      int32_t* counter = &counters.css;
      if (prefix_match(x, kMusicList) > 0) {
        folder = "music";
        counter = &counters.music;
      } else if (prefix_match(x, kFlashExtension) > 0) {
        folder = "flash";
        counter = &counters.flash;
      } else if (prefix_match(x, kVideoList) > 0) {
        folder = "movie";
        counter = &counters.video;
      } else if (prefix_match(x, kPictureList) > 0) {
        folder = "picture";
        counter = &counters.picture;
      }
      std::snprintf(prefix, sizeof prefix, "%s\\%d_", folder, as_printed(*counter));
      ++*counter;
    }
    if (!writer.write(prefix, std::strlen(prefix))) return 0;

    // Drop the path in front of the file name: write on from behind the last "/" or
    // double quote between the start and the extension.
    // The start always lies behind the buffer's first byte, so start - 1 is inside it.
    char* next_begin = start;
    for (char* q = x; q > start - 1;) {
      --q;
      if (*q == '/' || *q == '"') {
        next_begin = q + 1;
        break;
      }
    }
    if (next_begin > begin) begin = next_begin;
  }

  if (end > begin && !writer.write(begin, static_cast<std::size_t>(end - begin))) return 0;
  return writer.total();
}

}  // namespace pagehaul
