/*
 * Plays the part of the main window without a screen: what the program sets or reports is kept in
 * memory, where tests and other callers can read it. One mutex guards this state, since a thread
 * of the port's own runs the timers beside the calling threads. Calls that report something copy
 * their callback under the lock and run it after release, so a callback may use the port again.
 * The timer thread sleeps until the nearest due time and is woken whenever a timer starts or
 * stops.
 */
#include "support/headless_window_port.h"

#include <signal.h>

namespace pagehaul {

namespace {
// Any channel other than 0 shares pane 1, so the index always fits the two panes.
int pane_of(int channel) { return channel == 0 ? 0 : 1; }
bool valid_part(int part) { return part >= 0 && part < 3; }

// Drops the oldest lines of a pane that outgrew its tail.
// Where the last limit bytes of pane begin, moved on to a line start.
std::size_t tail_start(const std::string& pane, std::size_t limit) {
  if (pane.size() <= limit) return 0;
  // With limit 4, "ab\ncd\nef" has 8 bytes: the search starts at 4, finds the break at 5 and gives
  // 6, so "ef" remains. The result may be shorter than limit but never longer.
  const std::size_t line_start = pane.find('\n', pane.size() - limit);
  // Without a line break in the last limit bytes there is no line start to keep, and the result is
  // an empty tail.
  return line_start == std::string::npos ? pane.size() : line_start + 1;
}

void keep_tail(std::string& pane, std::size_t limit) { pane.erase(0, tail_start(pane, limit)); }

// Appending trims only once the pane holds twice its tail: cutting the front at
// every line moved the whole tail for each of a session's thousands of lines.
void append_keeping_tail(std::string& pane, const std::string& text, std::size_t limit) {
  pane += text;
  // With a limit of 100 the pane may grow to 200 bytes; at 201 it is cut back to 100 or fewer.
  // Readers must therefore trim again, as pane_text does.
  if (pane.size() > 2 * limit) keep_tail(pane, limit);
}
}  // namespace

HeadlessWindowPort::HeadlessWindowPort() {
  // The timer thread never takes a signal meant for the program (Ctrl-C, a
  // termination request): it is born with every signal blocked, whatever the
  // creating thread's mask is at that moment.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  // A new thread inherits the signal mask of its creator, so it has to be started between the two
  // mask calls.
  timer_thread_ = std::thread([this] { timer_loop(); });
  // The earlier mask is put back as it was, so signals that the caller had blocked stay blocked.
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

HeadlessWindowPort::~HeadlessWindowPort() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so the timer thread cannot check the flag, miss the change and then go
    // to sleep after the wake-up has passed.
    stopping_ = true;
  }
  timer_cv_.notify_all();
  if (timer_thread_.get_id() == std::this_thread::get_id())
    timer_thread_.detach();  // destroyed from its own timer handler
  else
    timer_thread_.join();
}

std::string HeadlessWindowPort::address_text() {
  std::lock_guard<std::mutex> lock(mutex_);
  return address_;
}

void HeadlessWindowPort::set_address_text(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  address_ = text;
}

void HeadlessWindowPort::focus_address_box() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++focus_calls_;
}

void HeadlessWindowPort::set_address_history(const std::vector<std::string>& entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  history_ = entries;
}

std::array<bool, 6> HeadlessWindowPort::kind_boxes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return kinds_;
}

void HeadlessWindowPort::set_kind_boxes(const std::array<bool, 6>& ticked) {
  std::lock_guard<std::mutex> lock(mutex_);
  kinds_ = ticked;
}

void HeadlessWindowPort::set_select_all_box(bool ticked) {
  std::lock_guard<std::mutex> lock(mutex_);
  select_all_ = ticked;
}

int HeadlessWindowPort::depth_index() {
  std::lock_guard<std::mutex> lock(mutex_);
  return depth_;
}

void HeadlessWindowPort::set_depth_index(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  depth_ = index;
}

void HeadlessWindowPort::append_log(int channel, const std::string& text) {
  // The callback is run from a copy after the lock is released. Under the lock, a callback that
  // calls the port would wait for a mutex its own thread holds.
  std::function<void(int, const std::string&)> callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string& pane = panes_[pane_of(channel)];
    append_keeping_tail(pane, text, kPaneTailBytes);
    // The appended pieces are also kept one by one, with a limit of their own, so they do not
    // depend on how the pane was trimmed.
    auto& lines = lines_[pane_of(channel)];
    lines.push_back(text);
    if (lines.size() > kLineTail) lines.pop_front();
    callback = log_callback_;
  }
  // The callback receives the pane, 0 or 1, and not the caller's channel: channel 5 is reported as
  // 1.
  if (callback) callback(pane_of(channel), text);
}

void HeadlessWindowPort::report_failure(const std::string& address, const std::string& reason) {
  std::function<void(const std::string&, const std::string&)> callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The oldest entry goes before the new one is added, so the list stays within kFailureTail.
    if (failures_.size() >= kFailureTail) failures_.erase(failures_.begin());
    failures_.push_back(address + ": " + reason);
    callback = failure_callback_;
  }
  if (callback) callback(address, reason);
}

std::vector<std::string> HeadlessWindowPort::failures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failures_;
}

void HeadlessWindowPort::set_failure_callback(
    std::function<void(const std::string& address, const std::string& reason)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  failure_callback_ = std::move(callback);
}

// Replaces the whole pane and trims it at once. The list of appended lines is left alone and the
// log callback is not called.
void HeadlessWindowPort::set_log_text(int channel, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  panes_[pane_of(channel)] = text;
  keep_tail(panes_[pane_of(channel)], kPaneTailBytes);
}

void HeadlessWindowPort::set_status_text(int part, const std::string& text) {
  std::function<void(int, const std::string&)> callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A part outside 0 to 2 is ignored altogether: nothing is stored and no callback runs.
    if (!valid_part(part)) return;
    status_[part] = text;
    callback = status_callback_;
  }
  if (callback) callback(part, text);
}

void HeadlessWindowPort::set_start_button_text(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  start_button_ = text;
}

void HeadlessWindowPort::message_box(const std::string& text) {
  std::function<void(const std::string&)> callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(text);
    callback = message_callback_;
  }
  if (callback) callback(text);
}

bool HeadlessWindowPort::ask_yes_no(const std::string& text) {
  std::function<bool(const std::string&)> callback;
  bool answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The question is recorded in either case. A callback, when set, decides the answer; otherwise
    // the fixed one does, copied here while the lock is held.
    questions_.push_back(text);
    callback = ask_callback_;
    answer = yes_no_answer_;
  }
  return callback ? callback(text) : answer;
}

WindowRect HeadlessWindowPort::screen_size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_;
}

WindowRect HeadlessWindowPort::main_window_rect() {
  std::lock_guard<std::mutex> lock(mutex_);
  return main_;
}

void HeadlessWindowPort::set_main_window_rect(const WindowRect& rect) {
  std::lock_guard<std::mutex> lock(mutex_);
  main_ = rect;
}

WindowRect HeadlessWindowPort::floating_window_rect() {
  std::lock_guard<std::mutex> lock(mutex_);
  return floating_;
}

void HeadlessWindowPort::move_floating_window(int left, int top) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the position comes from the caller; the size is written as 108 by 28 on each move.
  floating_ = {left, top, 108, 28};
}

void HeadlessWindowPort::toggle_floating_window() {
  std::lock_guard<std::mutex> lock(mutex_);
  floating_visible_ = !floating_visible_;
  // The menu tick follows the window, so both change within one locked step.
  menu_checks_[CommandId::kToggleFloating] = floating_visible_;
  ++floating_toggles_;
}

void HeadlessWindowPort::set_menu_check(CommandId command, bool checked) {
  std::lock_guard<std::mutex> lock(mutex_);
  menu_checks_[command] = checked;
}

void HeadlessWindowPort::apply_skin(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  skin_ = index;
}

void HeadlessWindowPort::start_timer(TimerId id, int period_ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Timer& timer = timers_[id];
    // A period of 0 or less becomes 1 ms. Otherwise the timer would be due again at once and its
    // thread would never sleep.
    timer.period_ms = period_ms > 0 ? period_ms : 1;
    // Starting a running timer counts afresh: with 1000 ms, a restart after 600 ms moves the tick
    // to 1600 ms.
    timer.due = Clock::now() + std::chrono::milliseconds(timer.period_ms);
    timer.running = true;
    ++timer.starts;
  }
  // The timer thread may be asleep until a later due time, or with no timer at all, and has to
  // choose again.
  timer_cv_.notify_all();
}

void HeadlessWindowPort::kill_timer(TimerId id) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = timers_.find(id);
    // The entry stays so that timer_starts keeps its count; an unknown id is ignored. A handler
    // already running is not waited for and may still be at work when this returns.
    if (it != timers_.end()) it->second.running = false;
  }
  timer_cv_.notify_all();
}

void HeadlessWindowPort::set_timer_handler(std::function<void(TimerId id)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  timer_handler_ = std::move(handler);
}

void HeadlessWindowPort::open_with_default_handler(const std::string& target) {
  std::lock_guard<std::mutex> lock(mutex_);
  opened_.push_back(target);
}

void HeadlessWindowPort::power_off() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The call is only counted; the machine stays on.
  ++power_off_calls_;
}

void HeadlessWindowPort::set_yes_no_answer(bool yes) {
  std::lock_guard<std::mutex> lock(mutex_);
  yes_no_answer_ = yes;
}

void HeadlessWindowPort::set_ask_callback(std::function<bool(const std::string&)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  ask_callback_ = std::move(callback);
}

void HeadlessWindowPort::set_log_callback(std::function<void(int, const std::string&)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_callback_ = std::move(callback);
}

void HeadlessWindowPort::set_message_callback(std::function<void(const std::string&)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  message_callback_ = std::move(callback);
}

void HeadlessWindowPort::set_status_callback(std::function<void(int, const std::string&)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_callback_ = std::move(callback);
}

void HeadlessWindowPort::set_screen_size(int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  screen_ = {0, 0, width, height};
}

std::string HeadlessWindowPort::pane_text(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string& pane = panes_[pane_of(channel)];
  // The pane may hold up to twice its tail between trims, so the surplus is left out of the copy
  // here.
  return pane.substr(tail_start(pane, kPaneTailBytes));
}

std::vector<std::string> HeadlessWindowPort::appended_lines(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto& lines = lines_[pane_of(channel)];
  return std::vector<std::string>(lines.begin(), lines.end());
}

std::string HeadlessWindowPort::status_text(int part) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return valid_part(part) ? status_[part] : std::string();
}

std::string HeadlessWindowPort::start_button_text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return start_button_;
}

std::vector<std::string> HeadlessWindowPort::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<std::string> HeadlessWindowPort::questions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return questions_;
}

std::vector<std::string> HeadlessWindowPort::address_history() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return history_;
}

bool HeadlessWindowPort::select_all_box() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return select_all_;
}

bool HeadlessWindowPort::menu_check(CommandId command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = menu_checks_.find(command);
  // A command whose tick was never set reads as unticked, and find adds no entry for it.
  return it != menu_checks_.end() && it->second;
}

int HeadlessWindowPort::skin() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return skin_;
}

bool HeadlessWindowPort::floating_visible() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return floating_visible_;
}

int HeadlessWindowPort::floating_toggles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return floating_toggles_;
}

std::vector<std::string> HeadlessWindowPort::opened_targets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_;
}

int HeadlessWindowPort::power_off_calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return power_off_calls_;
}

int HeadlessWindowPort::address_focus_calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return focus_calls_;
}

int HeadlessWindowPort::timer_period(TimerId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = timers_.find(id);
  // 0 means stopped or never started. It cannot be mistaken for a period, because start_timer
  // stores at least 1.
  return it != timers_.end() && it->second.running ? it->second.period_ms : 0;
}

int HeadlessWindowPort::timer_starts(TimerId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = timers_.find(id);
  // Restarts are counted too, and the number survives kill_timer.
  return it != timers_.end() ? it->second.starts : 0;
}

// Runs on the port's timer thread. The handler is called without the port's lock,
// so it may use the port (kill or restart timers) freely.
void HeadlessWindowPort::timer_loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    Timer* next = nullptr;
    TimerId next_id{};
    for (auto& [id, timer] : timers_) {
      // The running timer with the earliest due time wins; on a tie it is the first one met in
      // timers_.
      if (timer.running && (!next || timer.due < next->due)) {
        next = &timer;
        next_id = id;
      }
    }
    if (!next) {
      // After any wake-up the loop starts over and chooses again, so a stop, a new timer, a killed
      // one and a wake-up without cause need no separate handling.
      timer_cv_.wait(lock);
      continue;
    }
    // Say the period is 100 ms and the tick due at 1000 runs for 350 ms. Its next due time was set
    // to 1100, so at 1350 the handler runs once more and the following tick is due at 1450.
    const Clock::time_point now = Clock::now();
    if (now < next->due) {
      timer_cv_.wait_until(lock, next->due);
      continue;
    }
    // Like a window timer: ticks missed while the handler ran are not made up.
    next->due = now + std::chrono::milliseconds(next->period_ms);
    // A copy is called, because set_timer_handler may replace the stored handler as soon as the
    // lock is released.
    std::function<void(TimerId)> handler = timer_handler_;
    lock.unlock();
    if (handler) handler(next_id);
    lock.lock();
  }
}

}  // namespace pagehaul
