#include "engine/page_text.h"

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
#include "engine/owner.h"
#include "engine/page_work.h"
#include "engine/save_paths.h"
#include "engine/thread_control.h"

namespace pagehaul {

namespace {

constexpr char kSavingTextLog[] = "正在保存：%s的文本";
constexpr char kSavedToLog[] = "保存到：%s";
constexpr char kTextDoneLog[] = "网页文本下载完成";

// Gathered text is written in blocks of this size, never per byte.
constexpr std::size_t kTextBlock = 5120;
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

// Bytes that end a run of plain text: markup, an entity, a line feed (dropped) and
// the terminator. Everything else is copied, a space only when the byte before it
// is no space.
struct PlainBytes {
  bool special[256] = {};
  constexpr PlainBytes() {
    special[static_cast<unsigned char>('<')] = true;
    special[static_cast<unsigned char>('&')] = true;
    special[static_cast<unsigned char>('\n')] = true;
    special[0] = true;
  }
};
constexpr PlainBytes kPlainBytes;

// One pass over the page (its size bytes, ending early at a zero byte). Each time kTextBlock bytes have gathered they
// go to flush, the remainder at the end; flush answers false when it could not store them. Whether a space is collapsed
// and whether white space after a line break is skipped depends on the last byte produced, also when that byte has
// already gone out in a block, so the text does not depend on where the blocks happen to end. Runs of plain text are
// copied in one tight loop; the closing tags of scripts and styles are found by
// scanners that keep their next occurrence, so many scripts cost one look at the
// page, not one per script.
template <class Flush, class Stopped>
Extraction extract(const char* page, std::size_t size, Flush&& flush, Stopped&& stopped) {
  const char* const limit = page + size;
  char pending[kTextBlock];
  std::size_t pending_size = 0;
  char last = '\0';
  bool produced = false;
  const auto put = [&](char c) {
    pending[pending_size++] = c;
    last = c;
    produced = true;
  };
  std::optional<FirstMatchScanner> script_close;
  std::optional<FirstMatchScanner> style_close;

  const char* p = page;
  while (p < limit && *p != '\0') {
    if (stopped()) return Extraction::kStopped;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!kPlainBytes.special[c]) {
      // A run of plain bytes, up to the end of the block. White space after a line
      // break has been skipped already, so the run never begins with it there.
      const char* const run_limit = std::min(limit, p + (kTextBlock - pending_size));
      char* out = pending + pending_size;
      while (p < run_limit && !kPlainBytes.special[static_cast<unsigned char>(*p)]) {
        const char b = *p++;
        if (b == ' ' && produced && last == ' ') continue;
        *out++ = b;
        last = b;
        produced = true;
      }
      pending_size = static_cast<std::size_t>(out - pending);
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
          put(' ');
          p += 5;
        } else {
          const char* semicolon = std::strchr(p, ';');
          if (!semicolon) return Extraction::kFailed;
          p = semicolon;
        }
      } else if (c == '<') {
        const auto is = [](char c, char lower) { return c == lower || c == lower - 'a' + 'A'; };
        if (p[1] == '/' && is(p[2], 't') && is(p[3], 'r') && p[4] == '>') {
          put('\n');
          p += 4;
        } else if (is(p[1], 'p') && p[2] == '>') {
          put('\n');
          p += 2;
        } else if (is(p[1], 'b') && is(p[2], 'r') && p[3] == '>') {
          put('\n');
          p += 3;
        } else {
          const char* close = std::strchr(p, '>');
          if (!close) return Extraction::kFailed;
          p = close;
          put(' ');
        }
      }
      // A line feed of the page carries no meaning in its text.
      ++p;
    }
    while (produced && last == '\n' && p < limit && (*p == ' ' || *p == '\n' || *p == '\r')) ++p;
    if (pending_size >= kTextBlock) {
      if (!flush(pending, pending_size)) return Extraction::kFailed;
      pending_size = 0;
    }
  }
  if (pending_size > 0 && !flush(pending, pending_size)) return Extraction::kFailed;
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

  OutputFile file;
  if (token.stop_requested()) return false;
  if (!file.open(path, OutputFile::Mode::kText)) {
    count_failed_file(state, owner, file);
    return false;
  }
  const Extraction result = extract(
      page, page_size, [&](const char* block, std::size_t n) { return file.write(block, n) == n; },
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
  owner->file_saved({std::string(), path, file_size_of(path), false});
  owner->log(fill(kSavedToLog, path), kSaveLog);
  owner->log(kTextDoneLog, kDownloadLog);
  return true;
}

}  // namespace pagehaul
