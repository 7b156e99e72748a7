/*
 * Keeps log lines, questions and errors apart from a progress line that is redrawn in place on the
 * same terminal. Whatever prints takes the mutex, wipes the progress line, writes and flushes its
 * own text, then draws the progress line again from the saved text. The methods ending in _locked
 * expect the caller to hold that mutex. Text helpers here format byte counts and cut the line to
 * the terminal's width.
 */
#include "console_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace pagehaul::cli {

namespace {

// Columns a code point takes on a terminal: two for the wide East Asian ranges.
int columns_of(uint32_t cp) {
  const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                    (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                    (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                    (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
  return wide ? 2 : 1;
}

// The terminal's width on stderr; 80 when it cannot be read.
int terminal_columns() {
  // Asks about stderr, where the progress line is drawn, so a redirected stdout does not matter.
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

// Decodes one character at a time and stops before the first that would not fit: "a网b" in 3
// columns gives "a网", in 2 columns just "a".
std::string fit_columns(const std::string& text, int columns) {
  std::size_t i = 0;
  int used = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    uint32_t cp = lead;
    if (lead >= 0xF0) {
      length = 4;
      cp = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      cp = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      cp = lead & 0x1F;
    }
    if (i + length > text.size()) break;
    // Each further byte adds six bits: E7 BD 91 goes from 7 to 1FD to 7F51, which is 网.
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const int width = columns_of(cp);
    if (used + width > columns) break;
    used += width;
    i += length;
  }
  return text.substr(0, i);
}

std::string byte_text(uint64_t bytes) {
  char text[32];
  // The unit is chosen before rounding, so 1048575 bytes print as "1024 kB" and one byte more as
  // "1.0 MB".
  if (bytes >= 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  else if (bytes >= 1024)
    std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1024.0);
  else
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  return text;
}

ConsoleOutput::ConsoleOutput(bool quiet, bool progress_line) : quiet_(quiet), progress_on_(progress_line) {}

void ConsoleOutput::log(const char* label, const std::string& text) {
  if (quiet_) return;
  // Held for the whole text, so lines from another thread cannot land between its lines.
  std::lock_guard lock(mutex_);
  std::string line;
  auto flush = [&] {
    if (!line.empty()) write_line_locked(label, line);
    line.clear();
  };
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n')
      flush();
    else
      line += c;
  }
  // The last line may have no line feed after it.
  flush();
}

void ConsoleOutput::prompt(const std::string& text) {
  std::lock_guard lock(mutex_);
  clear_progress_locked();
  std::cout << "问题 | " << text << '\n';
  std::cout.flush();
  draw_progress_locked();
}

// The mutex is already held and is not recursive, so locking here again would hang.
void ConsoleOutput::write_line_locked(const char* label, const std::string& line) {
  clear_progress_locked();
  std::cout << label << line << '\n';
  std::cout.flush();
  draw_progress_locked();
}

void ConsoleOutput::error(const std::string& text) {
  std::lock_guard lock(mutex_);
  clear_progress_locked();
  // Pushes out earlier stdout text first, so that the error appears after it.
  std::cout.flush();
  std::cerr << "pagehaul-cli: " << text << '\n';
  std::cerr.flush();
  draw_progress_locked();
}

void ConsoleOutput::show_progress(const ProgressFigures& p) {
  std::lock_guard lock(mutex_);
  if (!progress_on_) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // An average since the console was made, not the current speed: 3 MB in 2 seconds gives 1.5
  // MB/s. The first half second shows 0, as dividing by so short a time would give wild figures.
  const uint64_t rate = seconds > 0.5 ? static_cast<uint64_t>(static_cast<double>(p.bytes) / seconds) : 0;
  progress_text_ = "网页 " + std::to_string(p.pages) + "，队列 " + std::to_string(p.queued) + "，文件 " +
                   std::to_string(p.files_saved) + "，失败 " + std::to_string(p.files_failed) + "，" +
                   byte_text(p.bytes) + "，" + byte_text(rate) + "/s";
  // One column short of the width: a line that fills it wraps on some
  // terminals, and the next redraw would leave the wrapped row behind.
  progress_text_ = fit_columns(progress_text_, terminal_columns() - 1);
  clear_progress_locked();
  draw_progress_locked();
}

void ConsoleOutput::end_progress() {
  std::lock_guard lock(mutex_);
  clear_progress_locked();
  // From here on draw_progress_locked does nothing and late calls of show_progress return at once.
  progress_on_ = false;
}

void ConsoleOutput::clear_progress_locked() {
  if (!progress_drawn_) return;
  // Goes back to the first column and erases to the end of that row only, which is why the text
  // must fit in one row.
  std::cerr << "\r\033[K";
  std::cerr.flush();
  progress_drawn_ = false;
}

void ConsoleOutput::draw_progress_locked() {
  if (!progress_on_ || progress_text_.empty()) return;
  // No line feed: the cursor has to stay on this row for the next clear.
  std::cerr << progress_text_;
  std::cerr.flush();
  progress_drawn_ = true;
}

}  // namespace pagehaul::cli
