#pragma once
// The desktop program's side of the core: what the settings store reads and
// writes of the main window (the window-state record), what list runs reach
// (their timers, the timed-run status), and the desktop's services (message
// boxes, the update check's question, opening a folder, powering off). A
// download session never reports through it: its events go to its observers
// (control/session_events.h). The Qt main dialog implements it (marshalling each
// call onto the GUI thread); the tests implement it without a display.
//
// Threads: unless a method says otherwise it may be called on the UI thread or on
// an engine thread (the driver thread stores the window state before a listed
// start page). An implementation must answer calls made after its window began to
// close without waiting for that window.
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace pagehaul {

struct WindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The main window's controls, commands and timers the core refers to, each kind
// its own type and each id defined here only (the desktop program names them).
enum class ControlId : int {
  kAddressBox = 1003,
  kStartButton = 1010,
  kDepthBox = 1015,
};
enum class CommandId : int {
  kStart = 1010,
  kStop = 1023,
  kAutoOpen = 40005,
  kToggleFloating = 40008,
};
enum class TimerId : int {
  kList = 1,    // timer 1: list run start tick (500 ms)
  kRepeat = 2,  // timer 2: timed-run countdown
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Address box (id 1003) and its drop-down list (the history).
  virtual std::string address_text() = 0;
  virtual void set_address_text(const std::string& text) = 0;
  virtual void set_address_history(const std::vector<std::string>& entries) = 0;

  // The six kind check boxes in kind order, the "全选" box and the depth box (0..10).
  virtual std::array<bool, 6> kind_boxes() = 0;
  virtual void set_kind_boxes(const std::array<bool, 6>& ticked) = 0;
  virtual void set_select_all_box(bool ticked) = 0;
  virtual int depth_index() = 0;
  virtual void set_depth_index(int index) = 0;

  // Status bar part (0..2).
  virtual void set_status_text(int part, const std::string& text) = 0;

  // Modal message box with an OK button, and a Yes/No question (true = Yes).
  virtual void message_box(const std::string& text) = 0;
  virtual bool ask_yes_no(const std::string& text) = 0;

  // Window geometry in screen pixels, for the window-state record.
  virtual WindowRect screen_size() = 0;  // left/top 0
  virtual WindowRect main_window_rect() = 0;
  virtual void set_main_window_rect(const WindowRect& rect) = 0;
  virtual WindowRect floating_window_rect() = 0;
  virtual void move_floating_window(int left, int top) = 0;
  // Hides or shows the floating window as its menu command does.
  virtual void toggle_floating_window() = 0;
  virtual void set_menu_check(CommandId command, bool checked) = 0;
  virtual void apply_skin(int index) = 0;

  // Timers of the main window: on expiry the port calls the handler on the UI
  // thread (the headless port on its own timer thread) with the timer id.
  virtual void start_timer(TimerId id, int period_ms) = 0;
  virtual void kill_timer(TimerId id) = 0;
  virtual void set_timer_handler(std::function<void(TimerId id)> handler) = 0;

  // Opens a folder, file or web address with its default handler.
  virtual void open_with_default_handler(const std::string& target) = 0;
  // Powers the computer off. Tests give a port whose power-off only records the call.
  virtual void power_off() = 0;
};

}  // namespace pagehaul
