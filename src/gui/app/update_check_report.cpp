/*
 * Runs the update check on an engine thread and reports failure when the check ends in silence.
 * start_update_check wraps the window's port in a NotingPort, which forwards each call and
 * remembers whether a message or question was shown. After update_check returns, the worker reads
 * that note and, if nothing was said, shows the failure text itself.
 */
#include "app/update_check_report.h"

#include <atomic>
#include <memory>

#include "control/context.h"
#include "net/update_check.h"
#include "window_port.h"

namespace pagehaul {
namespace {

// The window port as the update worker sees it: every call goes on to the
// window's own port; whether the worker said anything is noted. Called on the
// worker's thread.
class NotingPort final : public WindowPort {
 public:
  // Keeps only a reference; the wrapped port must outlive this object.
  explicit NotingPort(WindowPort& port) : port_(port) {}
  bool said() const { return said_.load(); }

  std::string address_text() override { return port_.address_text(); }
  void set_address_text(const std::string& text) override { port_.set_address_text(text); }
  void set_address_history(const std::vector<std::string>& entries) override { port_.set_address_history(entries); }
  std::array<bool, 6> kind_boxes() override { return port_.kind_boxes(); }
  void set_kind_boxes(const std::array<bool, 6>& ticked) override { port_.set_kind_boxes(ticked); }
  void set_select_all_box(bool ticked) override { port_.set_select_all_box(ticked); }
  int depth_index() override { return port_.depth_index(); }
  void set_depth_index(int index) override { port_.set_depth_index(index); }
  // Status texts, like the other plain forwards, leave said_ alone: a check that only updates the
  // status line still counts as silent.
  void set_status_text(int part, const std::string& text) override { port_.set_status_text(part, text); }
  void message_box(const std::string& text) override {
    said_ = true;
    port_.message_box(text);
  }
  bool ask_yes_no(const std::string& text) override {
    // Noted before the call, so the question counts whichever way the user answers.
    said_ = true;
    return port_.ask_yes_no(text);
  }
  WindowRect screen_size() override { return port_.screen_size(); }
  WindowRect main_window_rect() override { return port_.main_window_rect(); }
  void set_main_window_rect(const WindowRect& rect) override { port_.set_main_window_rect(rect); }
  WindowRect floating_window_rect() override { return port_.floating_window_rect(); }
  void move_floating_window(int left, int top) override { port_.move_floating_window(left, top); }
  void toggle_floating_window() override { port_.toggle_floating_window(); }
  void set_menu_check(CommandId command, bool checked) override { port_.set_menu_check(command, checked); }
  void apply_skin(int index) override { port_.apply_skin(index); }
  void start_timer(TimerId id, int period_ms) override { port_.start_timer(id, period_ms); }
  void kill_timer(TimerId id) override { port_.kill_timer(id); }
  void set_timer_handler(std::function<void(TimerId id)> handler) override {
    port_.set_timer_handler(std::move(handler));
  }
  void open_with_default_handler(const std::string& target) override { port_.open_with_default_handler(target); }
  void power_off() override { port_.power_off(); }

 private:
  WindowPort& port_;
  std::atomic<bool> said_{false};
};

}  // namespace

bool start_update_check(Context& ctx, WindowPort& port) {
  // As the controller marks a check the user asked for.
  ctx.update_check_mode.store(2);
  // Server and skin are read here, on the calling thread, and captured by value, so the worker
  // does not read ctx for them.
  const UpdateServer server = ctx.update_server;
  const int skin = ctx.window_state.byte(WindowStateRecord::kSkinIndex);
  // The worker's closure shares ownership, because this function returns while the check may still
  // be running.
  auto noting = std::make_shared<NotingPort>(port);
  // Captured as a bare pointer, which keeps nothing alive: the window's port must exist until the
  // worker has ended.
  WindowPort* window = &port;
  auto worker = ctx.threads.start([noting, window, server, skin] {
    update_check(server, skin, *noting);
    // Goes straight to the window's port, still on the worker's thread, since the note has served
    // its purpose by now.
    if (!noting->said()) window->message_box(kUpdateCheckFailed);
  });
  // True says only that the worker was started; the outcome of the check comes later through the
  // port. Without a worker the failure text is shown from the calling thread.
  if (worker) return true;
  port.message_box(kUpdateCheckFailed);
  return false;
}

}  // namespace pagehaul
