#pragma once
// The floating window: a small always-on-top, slightly transparent rounded bar
// with a download arrow and an activity indicator. It can be dragged anywhere on
// the screen, opens the toolbar strip under itself when its arrow is clicked,
// shows or hides the main window on a double-click, and queues an address
// dropped on it for download.
//
// GUI thread only. It reads ctx.session.running (set by engine threads) and
// changes ctx.window_state, which only the GUI thread writes.
#include <QDialog>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <string>

#include "mainwindow/command_ids.h"
#include "window_port.h"

class QMenu;
class QMimeData;

namespace pagehaul {

struct Context;
class CToolDlg;

inline constexpr char kAlreadyQueued[] = "这个地址已经在下载列表中！";
inline constexpr char kHideFloatingItem[] = "隐藏悬浮窗";
inline constexpr int kFloatingWidth = 108;
inline constexpr int kFloatingHeight = 28;
// The arrow area: clicks at x <= this open the strip; double-clicks right of it
// toggle the main window.
inline constexpr int kArrowAreaRight = 36;
inline constexpr int kStripWidth = 398;
inline constexpr int kStripHeight = 86;
inline constexpr int kStripGap = 2;

// Where the toolbar strip opens for a floating window at `floating` (its frame)
// on a screen whose free area is `screen`: under the window, its left edges
// lined up, moved in so that every button stays on the screen, and above the
// window when there is no room below.
QRect strip_geometry(const QRect& floating, const QRect& screen);
inline constexpr int kMaxBars = 7;
// Timer 2: how often the strip checks whether the pointer has left it.
inline constexpr int kStripCheckMs = 1000;
// A dropped text is kept up to this many bytes (UTF-8, whole characters).
inline constexpr int kMaxDroppedBytes = 2047;

// The address a drop carries: the first URL of a dragged link (text/uri-list),
// else its plain text; empty when it has neither.
QString dropped_address(const QMimeData* data);

class CSuspendDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSuspendDlg(Context& ctx, QWidget* parent = nullptr);
  ~CSuspendDlg() override;

  // Hides the window when the window-state record says it is shown, else shows
  // it and brings it forward; then inverts the record's flag.
  void ToggleVisible();
  // Screen rectangle, and moving it (the size stays), for the window-state record.
  WindowRect window_rect() const;
  void move_to(int left, int top);

  // The area the window is held inside while dragged: the desktop.
  QRect screen_area() const;

  // Timer 1: the indicator stands at 7 bars while idle and cycles 0..7 while a
  // session runs. Timer 2: hides the strip once the pointer is outside it.
  void advance_indicator();
  void check_strip();

  // The right-click menu, and running one of its items.
  QMenu* create_menu();
  void run_menu_command(ids::Command command);

  int bar_count() const { return bars_; }
  bool strip_shown() const { return strip_shown_; }
  bool arrow_lifted() const { return arrow_lifted_; }
  bool dragging() const { return dragging_; }
  CToolDlg* strip() const { return strip_; }
  const QTimer& indicator_timer() const { return indicator_timer_; }
  const QTimer& strip_timer() const { return strip_timer_; }

  // What the floating window asks of the main window; emitted on the GUI thread.
 Q_SIGNALS:
  // The strip's buttons, and the menu's "隐藏悬浮窗" (ids::Command::kToggleFloating,
  // which toggles the window itself while nothing is connected here): a command
  // of the main window's command table.
  void command_requested(pagehaul::ids::Command command);
  // Double-click: hide the main window when it is visible, else show it.
  void main_window_toggle_requested();
  // "退出": the main window ends with the cancel result, which ends the program.
  void end_requested();
  // A dropped address was queued while no session runs.
  void list_run_requested();
  // A modal message with an OK button (shown by the window itself while nothing
  // is connected here).
  void message_requested(const QString& text);
  // A menu check mark of the main window.
  void menu_check_changed(pagehaul::ids::Command command, bool checked);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void show_strip();
  void hide_strip();
  // Queues the dropped text; answers whether the drop counts as accepted.
  bool queue_dropped(const QString& text);

  Context& ctx_;
  CToolDlg* strip_ = nullptr;
  QTimer indicator_timer_;
  QTimer strip_timer_;
  int bars_ = kMaxBars;
  bool dragging_ = false;
  QPoint press_point_;   // client coordinates
  QPoint press_cursor_;  // screen coordinates
  bool arrow_lifted_ = false;
  bool strip_shown_ = false;
};

}  // namespace pagehaul
