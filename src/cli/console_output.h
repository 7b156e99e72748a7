#pragma once
// What pagehaul-cli prints while a session runs: the window's log lines on
// stdout (only the summary with -q), refusals, errors and failure reasons on
// stderr, and on a terminal one progress line on stderr that the other lines
// scroll above. Every method may be called on any thread, one line at a time.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace pagehaul::cli {

struct Progress {
  int32_t pages = 0;
  int32_t queued = 0;
  int32_t files_saved = 0;
  int32_t files_failed = 0;
  uint64_t bytes = 0;
};

class ConsoleOutput {
 public:
  ConsoleOutput(bool quiet, bool progress_line);

  // One window text with its label ("下载 | "); "\r\n" becomes "\n", blank lines go.
  void log(const char* label, const std::string& text);
  // A question to the user: shown also with -q.
  void prompt(const std::string& text);
  // The session's summary line: shown also with -q.
  bool is_summary(const std::string& line) const;
  // "pagehaul-cli: text" on stderr.
  void error(const std::string& text);
  // Draws the progress line (when enabled) with these figures.
  void show_progress(const Progress& progress);
  // Removes the progress line for good.
  void end_progress();

  // Bytes of the files the log reports as saved ("保存到：path"), for the progress line.
  uint64_t saved_bytes() const;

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
  uint64_t saved_bytes_ = 0;
};

// "1.5 MB", "300 kB", "12 B".
std::string byte_text(uint64_t bytes);

}  // namespace pagehaul::cli
