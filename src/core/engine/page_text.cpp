#include "engine/page_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_bytes.h"
#include "base/matching.h"
#include "base/output_file.h"
#include "engine/address_naming.h"
#include "engine/crawl_state.h"
#include "engine/engine_texts.h"
#include "engine/owner.h"
#include "engine/page_work.h"
#include "engine/save_paths.h"
#include "engine/thread_control.h"

namespace pagehaul {

namespace {

constexpr char kSavingTextLog[] = "正在保存：%s的文本";
constexpr char kTextDoneLog[] = "网页文本下载完成";

// Gathered text is written in blocks of this size, never per byte.
constexpr std::size_t kTextBlock = 5120;
// An earlier text larger than this is counted updated without a comparison.
constexpr std::size_t kEarlierTextMax = 16u * 1024 * 1024;
// How long one look at the start signal lasts, so that a stop request ends the
// wait soon.
constexpr auto kSignalSlice = std::chrono::milliseconds(50);

enum class Extraction { kDone, kFailed, kStopped };

std::string fill(const char* format, std::string_view value) {
  std::string text(format);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// HTML's white space: what separates words in the page source.
constexpr bool is_white(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Bytes that end a run of plain text: markup, an entity, white space other than the
// plain space (which the run handles itself) and the terminator.
struct PlainBytes {
  bool special[256] = {};
  constexpr PlainBytes() {
    for (const char c : {'<', '&', '\n', '\r', '\t', '\f', '\0'}) special[static_cast<unsigned char>(c)] = true;
  }
};
constexpr PlainBytes kPlainBytes;

// Characters of scripts written without spaces between words, whose lines are
// wrapped anywhere: a line break between two of them joins them. Hangul is not
// among them: Korean puts spaces between its words, so its line breaks fall
// between words and read as one space, as in Latin text.
constexpr bool joins_across_line_breaks(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FFF)        // CJK and Kangxi radicals, ideographic description
         || (c >= 0x3000 && c <= 0x303F)     // CJK symbols and punctuation
         || (c >= 0x3040 && c <= 0x30FF)     // Hiragana, Katakana
         || (c >= 0x3100 && c <= 0x312F)     // Bopomofo
         || (c >= 0x3190 && c <= 0x31FF)     // Kanbun, Bopomofo extended, CJK strokes, Katakana extensions
         || (c >= 0x3200 && c <= 0x4DBF)     // enclosed CJK, CJK compatibility, ideographs extension A
         || (c >= 0x4E00 && c <= 0x9FFF)     // CJK unified ideographs
         || (c >= 0xA000 && c <= 0xA4CF)     // Yi
         || (c >= 0xF900 && c <= 0xFAFF)     // CJK compatibility ideographs
         || (c >= 0xFE30 && c <= 0xFE4F)     // CJK compatibility forms
         || (c >= 0xFF00 && c <= 0xFF9F)     // full-width forms, half-width Katakana
         || (c >= 0xFFE0 && c <= 0xFFEF)     // full-width signs (half-width Hangul FFA0-FFDC is left out)
         || (c >= 0x1B000 && c <= 0x1B16F)   // Kana supplement and extensions
         || (c >= 0x20000 && c <= 0x3FFFF);  // ideographs of the supplementary planes
}

// The code point of the UTF-8 sequence at the start of bytes[0, n), or nullopt
// when the bytes begin no well-formed sequence (an overlong form, a surrogate, a
// cut or a byte no sequence begins with).
std::optional<char32_t> utf8_code_point(const unsigned char* bytes, std::size_t n) {
  if (n == 0) return std::nullopt;
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return lead;
  std::size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (n < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (bytes[i] & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return c;
}

// Length of the well-formed UTF-8 sequence at the start of bytes[0, n), 0 when
// there is none.
std::size_t utf8_length(const unsigned char* bytes, std::size_t n) {
  const auto c = utf8_code_point(bytes, n);
  if (!c) return 0;
  return *c < 0x80 ? 1 : *c < 0x800 ? 2 : *c < 0x10000 ? 3 : 4;
}

// Whether bytes[0, n) are UTF-8 throughout.
bool is_utf8(const unsigned char* bytes, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8_length(bytes + i, n - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// A run of white space between two pieces of text: whether it held a blank
// (space, tab, form feed) and whether it held a line break (CR, LF). What it
// becomes is decided when the next byte is produced, since markup that produces
// nothing (an entity, a script) may stand between the run and that byte.
enum Gap : unsigned { kNoGap = 0, kBlankGap = 1, kBreakGap = 2 };

// Elements whose white space is kept as written: line breaks stay line breaks.
struct PreformattedTag {
  const char* name;
  std::size_t length;
};
constexpr PreformattedTag kPreformattedTags[] = {{"pre", 3}, {"listing", 7}, {"textarea", 8}};

bool names_tag(const char* at, const PreformattedTag& tag) {
  for (std::size_t i = 0; i < tag.length; ++i) {
    const char c = at[i];
    if (c != tag.name[i] && c != tag.name[i] - 'a' + 'A') return false;
  }
  const unsigned char after = static_cast<unsigned char>(at[tag.length]);
  return after == '>' || after == '/' || is_white(after);
}

// 1 when p begins the start tag of a preformatted element, -1 its end tag, 0 otherwise.
int preformatted_tag_at(const char* p) {
  const bool end = p[1] == '/';
  const char* const name = p + (end ? 2 : 1);
  for (const auto& tag : kPreformattedTags)
    if (names_tag(name, tag)) return end ? -1 : 1;
  return 0;
}

// The text as it gathers: the block waiting to be flushed, and the last bytes of
// the blocks already flushed, so that every decision that looks at the text
// produced so far (collapsing a space, skipping white space after a line break,
// joining two CJK characters) sees the same bytes wherever a block ended.
class GatheredText {
 public:
  // The block may grow past kTextBlock by the space a gap becomes and the byte after it.
  static constexpr std::size_t kCapacity = kTextBlock + 4;

  char* end() { return block_ + size_; }
  void set_end(char* end) { size_ = static_cast<std::size_t>(end - block_); }
  std::size_t size() const { return size_; }
  const char* block() const { return block_; }
  void put(char c) { block_[size_++] = c; }

  bool produced() const { return size_ > 0 || kept_ > 0; }
  char last() const { return size_ > 0 ? block_[size_ - 1] : kept_ > 0 ? kept_tail_[kept_ - 1] : '\0'; }

  // The last up to four bytes produced, oldest first; answers how many.
  std::size_t tail(unsigned char (&out)[4]) const {
    std::size_t n = 0;
    const std::size_t from_block = std::min<std::size_t>(size_, 4);
    const std::size_t from_kept = std::min<std::size_t>(kept_, 4 - from_block);
    for (std::size_t i = kept_ - from_kept; i < kept_; ++i) out[n++] = static_cast<unsigned char>(kept_tail_[i]);
    for (std::size_t i = size_ - from_block; i < size_; ++i) out[n++] = static_cast<unsigned char>(block_[i]);
    return n;
  }

  // The block has gone out: its last bytes stay known.
  void flushed() {
    unsigned char t[4];
    kept_ = tail(t);
    std::memcpy(kept_tail_, t, kept_);
    size_ = 0;
  }

 private:
  char block_[kCapacity];
  std::size_t size_ = 0;
  char kept_tail_[4] = {};
  std::size_t kept_ = 0;
};

// One pass over the page (its size bytes, ending early at a zero byte). Each time kTextBlock bytes have gathered they
// go to flush, the remainder at the end; flush answers false when it could not store them. Runs of plain text are
// copied in one tight loop; the closing tags of scripts and styles are found by scanners that keep their next
// occurrence, so many scripts cost one look at the page, not one per script.
//
// White space follows what a reader sees in a browser. Outside preformatted elements a run of it between two pieces of
// text becomes one space; a run that holds a line break and no blank becomes nothing next to markup (which gives its
// own space or line break) and between two CJK characters (a line wrapped inside Chinese or Japanese text); white
// space after a line break is skipped. Which characters stand beside the run is read as UTF-8 when the whole page is
// UTF-8; in a page of another encoding (GBK, Big5, Shift_JIS) a byte above ASCII, or an ASCII byte that may be the
// second byte of a double-byte character, counts as CJK, so that its wrapped lines stay joined as they always were.
// Inside <pre>, <listing> and <textarea> white space is kept as written, each line break (LF, CR LF or CR) becomes one
// LF, the line break right after the start tag is dropped, and other tags give nothing.
template <class Flush, class Stopped>
Extraction extract(const char* page, std::size_t size, Flush&& flush, Stopped&& stopped) {
  const char* const limit = page + size;
  GatheredText text;
  unsigned gap = kNoGap;
  int preformatted = 0;  // depth of open preformatted elements
  std::optional<bool> page_is_utf8;
  std::optional<FirstMatchScanner> script_close;
  std::optional<FirstMatchScanner> style_close;

  const auto utf8_page = [&] {
    if (!page_is_utf8) {
      const char* const zero = static_cast<const char*>(std::memchr(page, '\0', size));
      page_is_utf8 =
          is_utf8(reinterpret_cast<const unsigned char*>(page), static_cast<std::size_t>((zero ? zero : limit) - page));
    }
    return *page_is_utf8;
  };
  // Whether the last character produced is one that joins across a line break.
  const auto joins_before = [&] {
    unsigned char t[4];
    const std::size_t n = text.tail(t);
    if (n == 0) return false;
    const unsigned char last = t[n - 1];
    const bool maybe_second_byte = n >= 2 && t[n - 2] >= 0x80 && last >= 0x40 && last <= 0x7E;
    if (last < 0x80 && !maybe_second_byte) return false;
    if (!utf8_page()) return true;
    if (last < 0x80) return false;
    std::size_t lead = n - 1;
    while (lead > 0 && (t[lead] & 0xC0) == 0x80) --lead;
    const auto c = utf8_code_point(t + lead, n - lead);
    return c && joins_across_line_breaks(*c);
  };
  // Whether the character whose first byte is at is one that joins across a line break.
  const auto joins_after = [&](const char* at) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(at);
    if (bytes[0] < 0x80) return false;
    if (!utf8_page()) return true;
    const auto c = utf8_code_point(bytes, static_cast<std::size_t>(limit - at));
    return c && joins_across_line_breaks(*c);
  };
  // The gap before a text byte at `at`: one space, or nothing where the text already
  // ends in white space, where nothing came before a bare line break, or where the
  // line break joins two CJK characters.
  const auto close_gap_before_text = [&](const char* at) {
    const unsigned g = gap;
    gap = kNoGap;
    if (!text.produced()) {
      if (g & kBlankGap) text.put(' ');
      return;
    }
    const char last = text.last();
    if (last == ' ' || last == '\n') return;
    if ((g & kBreakGap) && joins_before() && joins_after(at)) return;
    text.put(' ');
  };
  // The gap before a byte that markup gives, or before the end: a run with a blank
  // keeps its one space; a bare line break yields to the markup's own space or break.
  const auto close_gap_before_markup = [&] {
    const unsigned g = gap;
    gap = kNoGap;
    if (!(g & kBlankGap)) return;
    if (text.produced() && (text.last() == ' ' || text.last() == '\n')) return;
    text.put(' ');
  };
  const auto put_markup = [&](char c) {
    if (gap != kNoGap) close_gap_before_markup();
    text.put(c);
  };
  // A preformatted element begins or ends on a line of its own.
  const auto put_line_break_once = [&] {
    if (gap != kNoGap) close_gap_before_markup();
    if (!(text.produced() && text.last() == '\n')) text.put('\n');
  };
  const auto line_break_at = [](const char* at) { return *at == '\r' ? (at[1] == '\n' ? 2 : 1) : *at == '\n' ? 1 : 0; };

  const char* p = page;
  while (p < limit && *p != '\0') {
    if (stopped()) return Extraction::kStopped;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!kPlainBytes.special[c]) {
      // A run of plain bytes, up to the end of the block. White space after a line
      // break has been skipped already, so the run never begins with it there.
      const char* const run_limit = std::min(limit, p + (kTextBlock - text.size()));
      char* out = text.end();
      if (preformatted > 0) {
        while (p < run_limit && !kPlainBytes.special[static_cast<unsigned char>(*p)]) *out++ = *p++;
      } else {
        unsigned run_gap = gap;
        while (p < run_limit && !kPlainBytes.special[static_cast<unsigned char>(*p)]) {
          if (*p == ' ') {
            run_gap |= kBlankGap;
            ++p;
            continue;
          }
          if (run_gap != kNoGap) {
            text.set_end(out);
            gap = run_gap;
            close_gap_before_text(p);
            run_gap = kNoGap;
            out = text.end();
          }
          *out++ = *p++;
        }
        gap = run_gap;
      }
      text.set_end(out);
    } else if (c == '\n' || c == '\r' || c == '\t' || c == '\f') {
      if (preformatted == 0) {
        gap |= (c == '\n' || c == '\r') ? kBreakGap : kBlankGap;
        ++p;
      } else if (const int n = line_break_at(p)) {
        text.put('\n');
        p += n;
      } else {
        text.put(static_cast<char>(c));
        ++p;
      }
    } else {
      if (c == '<' && prefix_match(p, kScriptOpen) > 0) {
        if (!script_close) script_close.emplace(page, kScriptClose);
        const char* close = script_close->next(p);
        if (!close) return Extraction::kFailed;
        p = close + 8;
      } else if (c == '<' && prefix_match(p, kStyleOpen) > 0) {
        if (!style_close) style_close.emplace(page, kStyleClose);
        const char* close = style_close->next(p);
        if (!close) return Extraction::kFailed;
        p = close + 7;
      } else if (c == '&') {
        if (p[1] == 'n' && p[2] == 'b' && p[3] == 's' && p[4] == 'p' && p[5] == ';') {
          put_markup(' ');
          p += 5;
        } else {
          const char* semicolon = std::strchr(p, ';');
          if (!semicolon) return Extraction::kFailed;
          p = semicolon;
        }
      } else if (c == '<') {
        const auto is = [](char c, char lower) { return c == lower || c == lower - 'a' + 'A'; };
        if (p[1] == '/' && is(p[2], 't') && is(p[3], 'r') && p[4] == '>') {
          put_markup('\n');
          p += 4;
        } else if (is(p[1], 'p') && p[2] == '>') {
          put_markup('\n');
          p += 2;
        } else if (is(p[1], 'b') && is(p[2], 'r') && p[3] == '>') {
          put_markup('\n');
          p += 3;
        } else {
          const char* close = std::strchr(p, '>');
          if (!close) return Extraction::kFailed;
          const int preformatted_tag = preformatted_tag_at(p);
          if (preformatted_tag > 0) {
            put_line_break_once();
            ++preformatted;
            // As in a browser, the line break right after the start tag is no line of the text.
            close += line_break_at(close + 1);
          } else if (preformatted_tag < 0 && preformatted > 0) {
            --preformatted;
            put_line_break_once();
          } else if (preformatted == 0) {
            put_markup(' ');
          }
          p = close;
        }
      }
      ++p;
    }
    if (preformatted == 0 && text.produced() && text.last() == '\n')
      while (p < limit && is_white(static_cast<unsigned char>(*p))) ++p;
    if (text.size() >= kTextBlock) {
      if (!flush(text.block(), text.size())) return Extraction::kFailed;
      text.flushed();
    }
  }
  if (gap != kNoGap) close_gap_before_markup();
  if (text.size() > 0 && !flush(text.block(), text.size())) return Extraction::kFailed;
  return Extraction::kDone;
}

// Waits for the text start signal in short slices; false when it was not set in
// time or a stop was requested meanwhile.
bool wait_for_start(PageWork& work, const Timings& timings, const StopToken& token) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timings.start_signal_wait;
  for (;;) {
    if (token.stop_requested()) return false;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (work.text_start.wait_for(left < kSignalSlice ? left : kSignalSlice)) return true;
  }
}

}  // namespace

bool extract_page_text(const char* page, std::string& out) {
  out.clear();
  if (!page) return false;
  const Extraction result = extract(
      page, std::strlen(page),
      [&](const char* block, std::size_t n) {
        out.append(block, n);
        return true;
      },
      [] { return false; });
  if (result != Extraction::kDone) out.clear();
  return result == Extraction::kDone;
}

// Runs on the text thread. Reads only the page buffer, which nobody writes once the
// start signal is set; writes only its own file, the counter and the log.
bool text_thread(EngineState& state, PageWork& work, const Timings& timings) {
  const StopToken& token = current_stop_token();
  Owner* const owner = work.job.owner;
  const std::string& address = work.job.address;
  if (address.empty() || !owner) return false;

  if (!wait_for_start(work, timings, token)) return false;
  const char* const page = work.page_buffer.c_str();
  const std::size_t page_size = work.page_buffer.size();
  if (page[0] == '\0') return false;

  // Named by the page thread (file_places.h) before it set the start signal.
  const std::string& path = work.text_path;
  if (path.empty()) return false;

  if (token.stop_requested()) return false;
  owner->log(fill(kSavingTextLog, address), kDownloadLog);

  // What was there before, so that an update tells a changed text from the same one.
  // A new copy's text has none: one look at the name, no read.
  std::string earlier;
  struct stat st;
  const bool present = ::stat(path.c_str(), &st) == 0;
  const bool read_earlier = present && read_file_bytes(path, earlier, kEarlierTextMax);
  const bool existed = read_earlier || (present && st.st_size > 0);
  OutputFile file;
  if (token.stop_requested()) return false;
  if (!file.open(path, OutputFile::Mode::kText)) {
    count_failed_file(state, owner, file);
    return false;
  }
  // The text is kept as well when the page was saved: the page-saved event's
  // observers (the search index) are handed it rather than extract it again.
  const bool keep_text = !work.saved_path.empty();
  std::string text;
  const Extraction result = extract(
      page, page_size,
      [&](const char* block, std::size_t n) {
        if (keep_text) text.append(block, n);
        return file.write(block, n) == n;
      },
      [&] { return token.stop_requested(); });
  // A text cut short by a stop or a failed write never takes its name; one
  // whose markup never ends keeps the blocks written before it.
  if (result == Extraction::kStopped || token.stop_requested() || file.error() != 0) {
    file.discard();
    if (file.error() != 0) count_failed_file(state, owner, file);
    return false;
  }
  if (!file.close()) {
    count_failed_file(state, owner, file);
    return false;
  }
  if (result != Extraction::kDone) return false;

  state.names.note_saved("text:" + address, path);
  FileChange change = FileChange::kNew;
  if (existed) change = read_earlier && file_holds(path, earlier) ? FileChange::kUnchanged : FileChange::kUpdated;
  owner->file_saved({std::string(), path, file_size_of(path), false, change, text, work.saved_path});
  // The save log says what the text did to the copy, as it does for every file.
  owner->log(fill(change == FileChange::kNew       ? kSavedToLine
                  : change == FileChange::kUpdated ? kUpdatedLine
                                                   : kUnchangedLine,
                  path),
             kSaveLog);
  owner->log(kTextDoneLog, kDownloadLog);
  return true;
}

}  // namespace pagehaul
