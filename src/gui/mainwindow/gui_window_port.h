#pragma once
// The main window as the core sees it. Every call is carried out on the GUI
// thread: at once when made there, otherwise posted to it. Calls that answer
// wait for the GUI thread; the others (log lines included) do not. Once shutdown has begun, calls from other threads
// answer at once with neutral values and change nothing, so an engine thread never waits for a GUI thread that is busy
// stopping it.
//
// The calls posted from other threads wait in the port's own queue, under the
// port's mutex; Qt's event queue only carries a wake-up without data to the GUI
// thread. What a caller hands over thus reaches the GUI thread through a lock
// that TSan sees (Qt's own locks are invisible to it).
#include <QUrl>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "window_port.h"

class QTimer;

namespace pagehaul {

class CPagehaulDlg;
class GuiPortInbox;

class GuiWindowPort : public WindowPort {
 public:
  GuiWindowPort(CPagehaulDlg& dialog, std::function<void()> power_off, std::function<void(const QUrl&)> open);
  ~GuiWindowPort() override;

  // Called on the GUI thread when the window starts to close; wakes every waiting caller.
  void begin_shutdown();
  bool shutting_down() const;

  // A folder or file path becomes a file address; addresses with a scheme stay.
  static QUrl target_url(const std::string& target);

  std::string address_text() override;
  void set_address_text(const std::string& text) override;
  void set_address_history(const std::vector<std::string>& entries) override;
  // A session's view of the window (see session_view.h): posted to the GUI
  // thread, never waited for, so that no engine thread waits for the GUI
  // thread while it holds the log lock.
  void focus_address_box();
  void append_log(int channel, const std::string& text);
  void set_log_text(int channel, const std::string& text);
  void set_start_button_text(const std::string& text);
  // Any other call on the window, carried over like the ones above.
  void post_to_window(std::function<void(CPagehaulDlg&)> call);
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

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool closing = false;
    // Calls posted from other threads, in their order, one wake-up each.
    std::deque<std::function<void()>> calls;
  };

  bool on_gui_thread() const;
  // Runs fn on the GUI thread and answers its result, or fallback once shutdown began.
  template <class R>
  R answer(std::function<R()> fn, R fallback);
  // Runs fn on the GUI thread without waiting for it; dropped once shutdown began.
  void post(std::function<void()> fn);
  // Queues fn for the GUI thread and wakes it; the caller holds the mutex.
  void enqueue(std::function<void()> fn);
  // GUI thread, on a wake-up: runs the oldest queued call without the mutex
  // held. One call per wake-up, so that a modal loop a call opens (the Yes/No
  // question) still serves the calls queued behind it.
  void run_queued_call();

  CPagehaulDlg& dialog_;
  std::function<void()> power_off_;
  std::function<void(const QUrl&)> open_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  // Lives on the GUI thread; Qt's wake-ups are delivered to it.
  std::unique_ptr<GuiPortInbox> inbox_;
  // GUI thread only.
  std::map<TimerId, QTimer*> timers_;
  std::function<void(TimerId)> timer_handler_;
};

}  // namespace pagehaul
