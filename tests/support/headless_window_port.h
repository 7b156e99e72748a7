#pragma once
// The desktop window's port without a display, for the tests (and the fuzz
// targets of the window's settings files): the desktop adapter's side, played
// by a stand-in window.
// It keeps the state of every box and a bounded tail of the texts it is shown (a
// long crawl logs kilobytes a page: the port must not grow with it); timers run
// on a thread of their own. Every method may be called on any thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "window_port.h"

namespace pagehaul {

class HeadlessWindowPort : public WindowPort {
 public:
  HeadlessWindowPort();
  ~HeadlessWindowPort() override;
  HeadlessWindowPort(const HeadlessWindowPort&) = delete;
  HeadlessWindowPort& operator=(const HeadlessWindowPort&) = delete;

  // --- WindowPort ---
  std::string address_text() override;
  void set_address_text(const std::string& text) override;
  void set_address_history(const std::vector<std::string>& entries) override;
  std::array<bool, 6> kind_boxes() override;
  void set_kind_boxes(const std::array<bool, 6>& ticked) override;
  void set_select_all_box(bool ticked) override;
  int depth_index() override;
  void set_depth_index(int index) override;
  void set_status_text(int part, const std::string& text) override;
  void message_box(const std::string& text) override;
  bool ask_yes_no(const std::string& text) override;
  WindowRect screen_size() override;
  WindowRect main_window_rect() override;
  void set_main_window_rect(const WindowRect& rect) override;
  WindowRect floating_window_rect() override;
  void move_floating_window(int left, int top) override;
  void toggle_floating_window() override;
  void set_menu_check(CommandId command, bool checked) override;
  void apply_skin(int index) override;
  void start_timer(TimerId id, int period_ms) override;
  void kill_timer(TimerId id) override;
  void set_timer_handler(std::function<void(TimerId id)> handler) override;
  void open_with_default_handler(const std::string& target) override;
  void power_off() override;

  // --- A session's view: the panes, the button, the address box's focus ---
  void focus_address_box();
  void append_log(int channel, const std::string& text);
  void report_failure(const std::string& address, const std::string& reason);
  void set_log_text(int channel, const std::string& text);
  void set_start_button_text(const std::string& text);

  // --- Set-up by the owner (a test) ---
  // The answer ask_yes_no gives when no callback is set (default: Yes).
  void set_yes_no_answer(bool yes);
  // Answers ask_yes_no instead of the fixed answer; called on the asking thread.
  void set_ask_callback(std::function<bool(const std::string& question)> callback);
  // Called after each pane append (channel 0 or 1, the text with its line feed),
  // on the logging thread, under the log lock of the caller.
  void set_log_callback(std::function<void(int channel, const std::string& text)> callback);
  // Called for every failed file with its reason, on the engine thread that failed it.
  void set_failure_callback(std::function<void(const std::string& address, const std::string& reason)> callback);
  // Called for every message box and status text, on the calling thread.
  void set_message_callback(std::function<void(const std::string& text)> callback);
  void set_status_callback(std::function<void(int part, const std::string& text)> callback);
  void set_screen_size(int width, int height);

  // --- What the window was shown (copies, safe on any thread) ---
  // Each pane keeps its last kPaneTailBytes bytes (cut at a line start) and its
  // last kLineTail appended texts.
  static constexpr std::size_t kPaneTailBytes = 64 * 1024;
  static constexpr std::size_t kLineTail = 2000;
  std::string pane_text(int channel) const;
  std::vector<std::string> appended_lines(int channel) const;
  // The most recent failure reports ("address: reason"), at most kFailureTail.
  static constexpr std::size_t kFailureTail = 200;
  std::vector<std::string> failures() const;
  std::string status_text(int part) const;
  std::string start_button_text() const;
  std::vector<std::string> messages() const;
  std::vector<std::string> questions() const;
  std::vector<std::string> address_history() const;
  bool select_all_box() const;
  bool menu_check(CommandId command) const;
  int skin() const;  // -1 before apply_skin
  bool floating_visible() const;
  int floating_toggles() const;
  std::vector<std::string> opened_targets() const;
  int power_off_calls() const;
  int address_focus_calls() const;
  // Period of a running timer, or 0 when it is not running.
  int timer_period(TimerId id) const;
  int timer_starts(TimerId id) const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    int period_ms = 0;
    Clock::time_point due;
    int starts = 0;
    bool running = false;
  };
  void timer_loop();

  mutable std::mutex mutex_;
  std::condition_variable timer_cv_;
  bool stopping_ = false;

  std::string address_;
  std::vector<std::string> history_;
  std::array<bool, 6> kinds_{};
  bool select_all_ = false;
  int depth_ = 0;
  std::string panes_[2];
  std::deque<std::string> lines_[2];
  std::vector<std::string> failures_;
  std::string status_[3];
  std::string start_button_;
  std::vector<std::string> messages_;
  std::vector<std::string> questions_;
  WindowRect screen_{0, 0, 1920, 1080};
  WindowRect main_{0, 0, 868, 652};
  WindowRect floating_{0, 0, 108, 28};
  bool floating_visible_ = true;
  int floating_toggles_ = 0;
  std::map<CommandId, bool> menu_checks_;
  int skin_ = -1;
  std::vector<std::string> opened_;
  int power_off_calls_ = 0;
  int focus_calls_ = 0;
  bool yes_no_answer_ = true;
  std::function<bool(const std::string&)> ask_callback_;
  std::function<void(int, const std::string&)> log_callback_;
  std::function<void(const std::string&, const std::string&)> failure_callback_;
  std::function<void(const std::string&)> message_callback_;
  std::function<void(int, const std::string&)> status_callback_;
  std::function<void(TimerId)> timer_handler_;
  std::map<TimerId, Timer> timers_;

  std::thread timer_thread_;  // last: started when everything above exists
};

}  // namespace pagehaul
