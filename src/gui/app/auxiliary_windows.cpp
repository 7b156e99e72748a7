#include "app/auxiliary_windows.h"

#include <QGuiApplication>
#include <QScreen>

#include "browser/explorer_dlg.h"
#include "control/session_controller.h"
#include "floating/suspend_dlg.h"
#include "mainwindow/command_ids.h"

namespace pagehaul {

constexpr int kFloatingFromRight = 720;
constexpr int kFloatingTop = 420;

// What the main dialog and its port call on the floating window. Once the
// window has ended, its last place is still answered: the main dialog saves the
// window state after it has ended the auxiliary windows.
class AuxiliaryWindows::FloatingLink : public FloatingWindowLink {
 public:
  explicit FloatingLink(CSuspendDlg* window) : window_(window) {}
  bool visible() const override { return window_ && window_->isVisible(); }
  void toggle_visible() override {
    if (window_) window_->ToggleVisible();
  }
  WindowRect rect() const override { return window_ ? window_->window_rect() : last_rect_; }
  void move_to(int left, int top) override {
    if (window_) window_->move_to(left, top);
  }
  void detach() {
    if (window_) last_rect_ = window_->window_rect();
    window_ = nullptr;
  }

 private:
  CSuspendDlg* window_;
  WindowRect last_rect_;
};

AuxiliaryWindows::AuxiliaryWindows(Context& ctx)
    : browser_(std::make_unique<CExplorerDlg>()), floating_(std::make_unique<CSuspendDlg>(ctx)) {
  link_ = std::make_unique<FloatingLink>(floating_.get());
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screen_width = screen ? screen->geometry().width() : 0;
  floating_->move_to(screen_width - kFloatingFromRight, kFloatingTop);
  floating_->show();
}

AuxiliaryWindows::~AuxiliaryWindows() { close(); }

void AuxiliaryWindows::attach(CPagehaulDlg& dialog, CPagehaulDlg::Hooks& hooks, SessionController* controller) {
  dialog.set_floating_window(link_.get());
  hooks.browse = [this](const std::string& address) {
    if (browser_) browser_->OpenAddress(QString::fromStdString(address));
  };
  hooks.close_auxiliary_windows = [this] { close(); };

  CSuspendDlg::MainWindowLink main;
  main.command = [&dialog](int command) { dialog.run_command(command); };
  main.toggle_main_window = [&dialog] { dialog.run_command(ids::kCmdHideMain); };
  main.end_program = [&dialog] { dialog.run_command(ids::kCmdExit); };
  if (controller) main.start_list_run = [controller] { controller->start_list_run(); };
  main.message_box = [&dialog](const std::string& text) { dialog.message_box(text); };
  main.set_menu_check = [&dialog](int command, bool on) { dialog.set_menu_check(command, on); };
  floating_->set_main_window(std::move(main));
}

void AuxiliaryWindows::close() {
  link_->detach();
  if (floating_) floating_->set_main_window({});
  browser_.reset();
  floating_.reset();
}

}  // namespace pagehaul
