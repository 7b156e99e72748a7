#pragma once
// The program's main window: address, depth and kind choices, the start button,
// the two log panes, the status bar, the command toolbar, the menu bar and the
// tray icon. It carries out the commands that concern itself and the window state;
// those that belong to the download control or to other windows it announces
// with its signals, which app/ connects.
//
// Every member function runs on the GUI thread. Engine threads reach the window
// only through port(), which carries their calls over to the GUI thread.
#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/context.h"
#include "mainwindow/command_ids.h"
#include "window_port.h"

class QComboBox;
class QCheckBox;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QRadioButton;

namespace pagehaul {

class CSuperButton;
class CSuspendDlg;
class CTrueColorToolBar;
class GuiWindowPort;
class SessionView;
class StatusBar;
class TrayIcon;

// Where a running session stands, as the status bar and the tray's tip show it.
struct SessionProgress {
  int pages_done = 0;
  int pages_queued = 0;
  int files_saved = 0;
  int files_failed = 0;
  int64_t bytes = 0;
};
// "网页：已下载12个，排队34个；文件：已保存56个，失败2个；1.2 MB"
QString progress_text(const SessionProgress& progress);
// 0 B, 512 B, 1.5 KB, 12.0 MB, 3.2 GB
QString byte_count_text(int64_t bytes);

class CPagehaulDlg : public QDialog {
  Q_OBJECT
 public:
  // Powers the machine off; the program passes the real one, tests a fake.
  using PowerOffAction = std::function<void()>;
  // Hands an address, file or folder to the desktop's default handler.
  using OpenAction = std::function<void(const QUrl&)>;

  CPagehaulDlg(Context& context, PowerOffAction power_off, OpenAction open, QWidget* parent = nullptr);
  ~CPagehaulDlg() override;

  // What the window asks of the download session before it ends and when it
  // starts: app/ sets them from the session it drives. Each is called on the
  // GUI thread; an unset hook reads as "no session", "nothing pending".
  struct SessionHooks {
    // A session runs now.
    std::function<bool()> running;
    // The program is to end: stops the running session softly, as "停止"
    // does, leaving its waiting addresses for the next start, and calls then on
    // the GUI thread once the session has ended (at once when none runs).
    std::function<void(std::function<void()> then)> stop_for_quit;
    // How many addresses an unfinished crawl left waiting in the download
    // queue (quit or killed mid-crawl); 0 when none.
    std::function<int()> pending_crawl;
    // Downloads those addresses, or drops them.
    std::function<void()> resume_crawl;
    std::function<void()> discard_crawl;
  };
  void set_session_hooks(SessionHooks hooks) { hooks_ = std::move(hooks); }
  bool session_running() const { return hooks_.running && hooks_.running(); }
  // At start-up, after the window is shown: an unfinished crawl is named and
  // the user chooses "继续" or "放弃".
  void offer_pending_crawl();
  // True from a confirmed quit until the window ends.
  bool quitting() const { return quitting_; }

  // The session as the user follows it: a start clears the notes the last one
  // left in the status bar; progress shows in the status bar and the tray's
  // tip; the end puts the tip back and, when the window is out of sight
  // (hidden in the tray or minimised), tells the desktop with a notification.
  void show_session_start();
  void show_progress(const SessionProgress& progress);
  void show_session_end(const QString& summary);
  // Sends a desktop notification; the program's own goes over the session
  // bus (DesktopNotifier). Answers whether it was shown.
  using NotifyAction = std::function<bool(const QString& summary, const QString& body)>;
  void set_notifier(NotifyAction notify) { notify_ = std::move(notify); }
  // Asked when "下载完成自动关机" is ticked: why the machine cannot be powered
  // off from here (the whole message), empty when it can. The tick is refused
  // with the message.
  void set_power_off_check(std::function<QString()> check) { power_off_check_ = std::move(check); }

  // The floating window, whose place and visibility the window state holds.
  void set_floating_window(CSuspendDlg* floating);
  // The initialisation of the window, in its order; call once before showing it.
  void OnInitDialog();
  // The window as the core sees it; safe to call from any thread.
  GuiWindowPort& port();
  // The window as a download session's observer (its panes, button and note).
  SessionView& session_view();

  // Runs one command of the window's command table.
  void run_command(ids::Command command);
  // Lays the controls out for a client area of cx x cy pixels.
  void layout_controls(int cx, int cy);
  // A second start of the program asks the running one to come forward, out
  // of the tray too.
  void bring_forward();
  // "下载此页" of the built-in browser, and an address handed to the program
  // (its command line, a second start): the address goes into the address box
  // and "开始" is pressed, with the window's kinds and depth, and the window
  // comes forward. While a session runs, the user is told to wait instead.
  void download_address(const QString& address);

  // The controls, as the port and the core read and write them.
  std::string address_text() const;
  void set_address_text(const std::string& text);
  void focus_address_box();
  void set_address_history(const std::vector<std::string>& entries);
  std::array<bool, 6> kind_boxes() const;
  void set_kind_boxes(const std::array<bool, 6>& ticked);
  void set_select_all_box(bool ticked);
  int depth_index() const;
  void set_depth_index(int index);
  void append_log(int channel, const std::string& text);
  void set_log_text(int channel, const std::string& text);
  void set_status_text(int part, const std::string& text);
  void set_start_button_text(const std::string& text);
  void message_box(const std::string& text);
  bool ask_yes_no(const std::string& text);
  // Left and top of the frame, width and height of the window inside it, so that
  // setting what was read leaves the window where it is.
  WindowRect main_window_rect() const;
  void set_main_window_rect(const WindowRect& rect);
  WindowRect floating_window_rect() const;
  void move_floating_window(int left, int top);
  void toggle_floating_window();
  void set_menu_check(ids::Command command, bool checked);
  // Skin k (a value above 9 is 9) in the window-state record, and the window tinted.
  void select_skin(int index);

  bool auto_shutdown() const { return auto_shutdown_; }
  int skin() const;
  QColor skin_colour() const;
  Context& context() { return ctx_; }
  QMenuBar* main_menu() const { return menu_; }
  TrayIcon* tray() const { return tray_; }
  StatusBar* status_bar() const { return status_; }
  CTrueColorToolBar* toolbar() const { return toolbar_; }
  QWidget* client() const { return client_; }
  // Hides the window; without a notification area it is minimised instead, so
  // that the desktop can always bring it back.
  void hide_main_window();

  // Emitted on the GUI thread.
 Q_SIGNALS:
  // "开始" (it stops a running session), "停止", "查看结果", and "检查更新" while
  // no session runs: the download control carries them out.
  void start_requested();
  void stop_requested();
  void result_folder_requested();
  void update_check_requested();
  // 65531 "参数", 40024 "过滤列表", 1024 "批量下载", 40023 "定时下载": a dialog
  // of settings/ opens, the list runs going to the download control.
  void dialog_requested(pagehaul::ids::Command command);
  // "在线浏览" with the address box's normalised address, and "教程".
  void browse_requested(const QString& address);
  // "搜索" (menu, toolbar, Ctrl+F): the search window opens.
  void search_requested();
  // "下载完成后自动关机" was ticked or cleared.
  void auto_shutdown_changed(bool on);
  // The window ends, in this order: the other windows end, then every engine
  // thread is stopped; then the window saves its state.
  void ending();
  void engine_stop_requested();

 protected:
  void reject() override;  // close box and Esc: the close behaviour
  void keyPressEvent(QKeyEvent* event) override;
  void accept() override;  // ends the dialog as accepted
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void create_controls();
  void toggle_main_window();
  // Shows the window whole, out of the tray or the minimised state, with a
  // modal dialog that is open on top of it.
  void restore_main_window();
  // The window or a modal dialog of the program was minimised: the window goes
  // into the tray, or both come back while a modal dialog is open.
  void window_minimised(QWidget* window);
  void browse();
  void open_target(const QString& target);
  // "教程": the tutorial shipped with the program, in the built-in browser.
  void open_tutorial();
  void show_about();
  void show_contact();
  void select_kinds(bool all);
  QPlainTextEdit* pane(int channel) const;
  bool tray_usable() const;
  // Every way out of the program (menu and tray "退出", the close box, the
  // floating window's end): while a session runs the user is asked first, and
  // a confirmed quit waits for the session to stop softly.
  void end_program(int result);

  Context& ctx_;
  PowerOffAction power_off_;
  OpenAction open_;
  QPointer<CSuspendDlg> floating_;
  WindowRect floating_last_rect_;  // where the floating window was when it ended
  std::unique_ptr<GuiWindowPort> port_;
  std::unique_ptr<SessionView> session_view_;

  QMenuBar* menu_ = nullptr;
  QWidget* client_ = nullptr;
  CTrueColorToolBar* toolbar_ = nullptr;
  CSuperButton* start_button_ = nullptr;
  QRadioButton* select_all_ = nullptr;
  QRadioButton* select_none_ = nullptr;
  std::array<QCheckBox*, 6> kinds_{};
  QPlainTextEdit* download_log_ = nullptr;
  QPlainTextEdit* save_log_ = nullptr;
  QLabel* address_label_ = nullptr;
  QComboBox* address_box_ = nullptr;
  QComboBox* depth_box_ = nullptr;
  QLabel* depth_label_ = nullptr;
  StatusBar* status_ = nullptr;
  TrayIcon* tray_ = nullptr;

  bool auto_shutdown_ = false;
  std::array<QColor, 10> skin_colours_{};
  bool initialised_ = false;
  SessionHooks hooks_;
  bool quitting_ = false;
  NotifyAction notify_;
  std::function<QString()> power_off_check_;
};

}  // namespace pagehaul
