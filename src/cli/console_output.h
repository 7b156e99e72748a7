#pragma once
// What pagehaul-cli prints while a session runs: the session's log lines on
// stdout (nothing with -q), refusals, errors and failure reasons on stderr, and
// on a terminal one progress line on stderr, fitted to the terminal's width, that
// the other lines scroll above. Output to a closed stream is dropped. Every
// method may be called on any thread, one line at a time.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace pagehaul::cli {

struct ProgressFigures {
  int32_t pages = 0;
  int32_t queued = 0;
  int32_t files_saved = 0;
  int32_t files_failed = 0;
  uint64_t bytes = 0;  // received so far, transfers in flight included
};

class ConsoleOutput {
 public:
  ConsoleOutput(bool quiet, bool progress_line);

  // One log text with its label ("下载 | "); "\r\n" becomes "\n", blank lines go.
  // Nothing with -q.
  void log(const char* label, const std::string& text);
  // A question to the user: shown also with -q.
  void prompt(const std::string& text);
  // "pagehaul-cli: text" on stderr.
  void error(const std::string& text);
  // Draws the progress line (when enabled) with these figures.
  void show_progress(const ProgressFigures& progress);
  // Removes the progress line for good.
  void end_progress();

 private:
  void clear_progress_locked();
  void draw_progress_locked();
  void write_line_locked(const char* label, const std::string& line);

  const bool quiet_;
  bool progress_on_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  mutable std::mutex mutex_;
  std::string progress_text_;
  bool progress_drawn_ = false;
};

// "1.5 MB", "300 kB", "12 B".
std::string byte_text(uint64_t bytes);
// The text cut to at most columns terminal columns (a CJK character takes two),
// never inside a UTF-8 character.
std::string fit_columns(const std::string& text, int columns);

}  // namespace pagehaul::cli
