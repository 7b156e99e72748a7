#include "console_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "control/session_controller.h"
#include "engine/engine_texts.h"

namespace pagehaul::cli {

namespace {

// The prefix of kSavedToLine ("保存到：%s") before its argument.
std::string saved_prefix() {
  const std::string line = kSavedToLine;
  return line.substr(0, line.find("%s"));
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string byte_text(uint64_t bytes) {
  char text[32];
  if (bytes >= 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  else if (bytes >= 1024)
    std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1024.0);
  else
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  return text;
}

ConsoleOutput::ConsoleOutput(bool quiet, bool progress_line) : quiet_(quiet), progress_on_(progress_line) {}

bool ConsoleOutput::is_summary(const std::string& line) const {
  // The two summary texts begin with their first words up to the first "！".
  const std::string all_done = kSummaryAllDone;
  const std::string with_failures = kSummaryWithFailures;
  return starts_with(line, all_done.substr(0, all_done.find("！"))) ||
         starts_with(line, with_failures.substr(0, with_failures.find("！")));
}

void ConsoleOutput::log(const char* label, const std::string& text) {
  std::lock_guard lock(mutex_);
  std::string line;
  auto flush = [&] {
    if (line.empty()) return;
    // Only the progress line shows the bytes: without one, no file is looked at.
    if (progress_on_ && starts_with(line, saved_prefix())) {
      struct stat st;
      if (::stat(line.substr(saved_prefix().size()).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        saved_bytes_ += static_cast<uint64_t>(st.st_size);
    }
    if (!quiet_ || is_summary(line)) write_line_locked(label, line);
    line.clear();
  };
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n')
      flush();
    else
      line += c;
  }
  flush();
}

void ConsoleOutput::prompt(const std::string& text) {
  std::lock_guard lock(mutex_);
  clear_progress_locked();
  std::cout << "问题 | " << text << '\n';
  std::cout.flush();
  draw_progress_locked();
}

void ConsoleOutput::write_line_locked(const char* label, const std::string& line) {
  clear_progress_locked();
  std::cout << (quiet_ ? "" : label) << line << '\n';
  std::cout.flush();
  draw_progress_locked();
}

void ConsoleOutput::error(const std::string& text) {
  std::lock_guard lock(mutex_);
  clear_progress_locked();
  std::cout.flush();
  std::cerr << "pagehaul-cli: " << text << '\n';
  std::cerr.flush();
  draw_progress_locked();
}

uint64_t ConsoleOutput::saved_bytes() const {
  std::lock_guard lock(mutex_);
  return saved_bytes_;
}

void ConsoleOutput::show_progress(const Progress& p) {
  std::lock_guard lock(mutex_);
  if (!progress_on_) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const uint64_t rate = seconds > 0.5 ? static_cast<uint64_t>(static_cast<double>(p.bytes) / seconds) : 0;
  progress_text_ = "网页 " + std::to_string(p.pages) + "，队列 " + std::to_string(p.queued) + "，文件 " +
                   std::to_string(p.files_saved) + "，失败 " + std::to_string(p.files_failed) + "，" +
                   byte_text(p.bytes) + "，" + byte_text(rate) + "/s";
  clear_progress_locked();
  draw_progress_locked();
}

void ConsoleOutput::end_progress() {
  std::lock_guard lock(mutex_);
  clear_progress_locked();
  progress_on_ = false;
}

void ConsoleOutput::clear_progress_locked() {
  if (!progress_drawn_) return;
  std::cerr << "\r\033[K";
  std::cerr.flush();
  progress_drawn_ = false;
}

void ConsoleOutput::draw_progress_locked() {
  if (!progress_on_ || progress_text_.empty()) return;
  std::cerr << progress_text_;
  std::cerr.flush();
  progress_drawn_ = true;
}

}  // namespace pagehaul::cli
