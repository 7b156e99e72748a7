// The floating window and its toolbar strip, with the real widgets on the
// platform the suite runs on (offscreen in CI), the real queue file in a
// temporary data folder and, for the drop target, a real session controller
// driven through the headless window port against a server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <functional>

#include "control/download_queue.h"
#include "floating/suspend_dlg.h"
#include "gui/gui_wait.h"
#include "settings/settings_store.h"
#include "support/session_harness.h"
#include "support/test_server.h"
#include "ui/tool_dlg.h"
#include "ui/true_color_toolbar.h"

namespace pagehaul {
namespace {

using test::wait_until;

// Sends a mouse event at a client position; the screen position follows from
// where the window is at that moment.
void mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(at), QPointF(w.mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

// A window port that hands the floating-window calls of the core to the window,
// as the main window's port does.
class ForwardingPort : public HeadlessWindowPort {
 public:
  explicit ForwardingPort(CSuspendDlg& floating) : floating_(floating) {}
  WindowRect floating_window_rect() override { return floating_.window_rect(); }
  void move_floating_window(int left, int top) override { floating_.move_to(left, top); }
  void toggle_floating_window() override { floating_.ToggleVisible(); }

 private:
  CSuspendDlg& floating_;
};

class FloatingWindowTest : public ::testing::Test {
 protected:
  FloatingWindowTest() : dlg_(harness_.ctx()) {
    QObject::connect(&dlg_, &CSuspendDlg::command_requested,
                     [this](ids::Command command) { commands_.push_back(ids::number(command)); });
    QObject::connect(&dlg_, &CSuspendDlg::main_window_toggle_requested, [this] { ++main_toggles_; });
    QObject::connect(&dlg_, &CSuspendDlg::end_requested, [this] { ++exits_; });
    QObject::connect(&dlg_, &CSuspendDlg::list_run_requested, [this] {
      ++list_runs_;
      harness_.controller().start_list_run();
    });
    QObject::connect(&dlg_, &CSuspendDlg::message_requested,
                     [this](const QString& text) { messages_.push_back(text.toStdString()); });
    QObject::connect(&dlg_, &CSuspendDlg::menu_check_changed,
                     [this](ids::Command command, bool on) { checks_.emplace_back(ids::number(command), on); });
    harness_.ctx().window_state = default_window_state();
    dlg_.move_to(100, 100);
    dlg_.show();
  }

  Context& ctx() { return harness_.ctx(); }

  // Drops text on the window; answers whether the drop was accepted.
  bool drop(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMimeData data;
    data.setText(text);
    return drop(data, modifiers);
  }
  bool drop(const QMimeData& data, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The drag enters first, as it does on a desktop.
    QDragEnterEvent enter(QPoint(50, 14), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&dlg_, &enter);
    QDropEvent e(QPointF(50, 14), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    e.ignore();
    QApplication::sendEvent(&dlg_, &e);
    return e.isAccepted();
  }

  std::string queue_bytes() const { return test::read_file(harness_.root() / "data" / "urllist.txt"); }

  QRgb pixel(int x, int y) { return dlg_.grab().toImage().pixel(x, y) & 0xffffff; }

  test::SessionHarness harness_;
  CSuspendDlg dlg_;
  std::vector<int> commands_;
  std::vector<std::string> messages_;
  std::vector<std::pair<int, bool>> checks_;
  int main_toggles_ = 0;
  int exits_ = 0;
  int list_runs_ = 0;
};

TEST_F(FloatingWindowTest, IsASmallTopmostTranslucentToolWindow) {
  EXPECT_EQ(dlg_.size(), QSize(kFloatingWidth, kFloatingHeight));
  EXPECT_TRUE(dlg_.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(dlg_.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(dlg_.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_NEAR(dlg_.windowOpacity(), 224.0 / 255.0, 0.002);
  // Rounded corners: the very corner pixels are cut away, the edges' middles stay.
  const QRegion shape = dlg_.mask();
  EXPECT_FALSE(shape.contains(QPoint(0, 0)));
  EXPECT_FALSE(shape.contains(QPoint(107, 27)));
  EXPECT_TRUE(shape.contains(QPoint(54, 0)));
  EXPECT_TRUE(shape.contains(QPoint(0, 14)));
  // Enter and Escape never close it.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&dlg_, &e);
    EXPECT_TRUE(dlg_.isVisible());
  }
}

TEST_F(FloatingWindowTest, IndicatorStandsFullWhileIdleAndCyclesWhileASessionRuns) {
  EXPECT_TRUE(dlg_.indicator_timer().isActive());
  EXPECT_EQ(dlg_.indicator_timer().interval(), 360);
  EXPECT_EQ(dlg_.bar_count(), 7);

  ctx().session.running = true;
  std::vector<int> seen;
  for (int i = 0; i < 10; ++i) {
    dlg_.advance_indicator();
    seen.push_back(dlg_.bar_count());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));
  // The painted bars follow the count: bar j is lit at y = 18 only when j < count.
  const QRgb lit = qRgb(238, 238, 238) & 0xffffff;
  EXPECT_EQ(pixel(78, 19), lit);      // bar 0
  EXPECT_NE(pixel(78 + 4, 17), lit);  // count 1: bar 1 is not drawn
  ctx().session.running = false;
  dlg_.advance_indicator();
  EXPECT_EQ(dlg_.bar_count(), 7);
  EXPECT_EQ(pixel(78 + 4 * 6, 8), lit);  // bar 6 reaches up to y = 7
  // The arrow area's rows: lightest at the edges, darkest in the middle.
  EXPECT_EQ(pixel(30, 0), qRgb(69, 122, 229) & 0xffffff);
  EXPECT_EQ(pixel(30, 13), qRgb(30, 83, 216) & 0xffffff);
  EXPECT_EQ(pixel(30, 14), qRgb(30, 83, 216) & 0xffffff);
  EXPECT_EQ(pixel(60, 14), qRgb(20, 69, 225) & 0xffffff);
}

TEST_F(FloatingWindowTest, DraggingHoldsTheWindowOnTheScreen) {
  const QRect screen = dlg_.screen_area();
  struct Case {
    QPoint to;  // client position the pointer is moved to after pressing at (50, 10)
    QPoint expected;
  };
  const Case cases[] = {
      {QPoint(60, 30), QPoint(110, 120)},                           // inside: follows the pointer
      {QPoint(-5000, 10), QPoint(screen.left(), 100)},              // past the left edge
      {QPoint(50, -5000), QPoint(100, screen.top())},               // past the top
      {QPoint(9000, 10), QPoint(screen.right() + 1 - 108, 100)},    // past the right edge
      {QPoint(50, 9000), QPoint(100, screen.bottom() + 1 - 28)},    // past the bottom
      {QPoint(-5000, -5000), QPoint(screen.left(), screen.top())},  // a corner
  };
  for (const Case& c : cases) {
    dlg_.move_to(100, 100);
    mouse(dlg_, QEvent::MouseButtonPress, QPoint(50, 10));
    EXPECT_TRUE(dlg_.dragging());
    mouse(dlg_, QEvent::MouseMove, c.to);
    EXPECT_EQ(dlg_.pos(), c.expected) << c.to.x() << "," << c.to.y();
    EXPECT_EQ(dlg_.size(), QSize(108, 28));
    mouse(dlg_, QEvent::MouseButtonRelease, c.to);
    EXPECT_FALSE(dlg_.dragging());
  }
  // A drag started on the arrow does not open the strip.
  dlg_.move_to(100, 100);
  mouse(dlg_, QEvent::MouseButtonPress, QPoint(10, 10));
  mouse(dlg_, QEvent::MouseMove, QPoint(12, 10));
  mouse(dlg_, QEvent::MouseButtonRelease, QPoint(10, 10));
  EXPECT_FALSE(dlg_.strip_shown());
}

TEST_F(FloatingWindowTest, ClickOnTheArrowOpensTheStripWhichHidesOnceThePointerIsElsewhere) {
  // x = 37 is outside the arrow area, x = 36 inside.
  mouse(dlg_, QEvent::MouseButtonPress, QPoint(37, 10));
  mouse(dlg_, QEvent::MouseButtonRelease, QPoint(37, 10));
  EXPECT_FALSE(dlg_.strip_shown());
  mouse(dlg_, QEvent::MouseMove, QPoint(20, 10));
  EXPECT_TRUE(dlg_.arrow_lifted());
  mouse(dlg_, QEvent::MouseButtonPress, QPoint(36, 10));
  mouse(dlg_, QEvent::MouseButtonRelease, QPoint(36, 10));
  ASSERT_TRUE(dlg_.strip_shown());
  CToolDlg* strip = dlg_.strip();
  EXPECT_TRUE(strip->isVisible());
  EXPECT_EQ(strip->geometry(), QRect(100, 100 + 28 + 2, 398, 86));

  // The pointer leaves: the strip timer keeps the strip while the pointer is on it...
  QCursor::setPos(strip->geometry().center());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&dlg_, &leave);
  EXPECT_FALSE(dlg_.arrow_lifted());
  EXPECT_TRUE(dlg_.strip_timer().isActive());
  EXPECT_EQ(dlg_.strip_timer().interval(), 1000);
  dlg_.check_strip();
  EXPECT_TRUE(dlg_.strip_shown());
  // ...and hides it at the first check that finds the pointer elsewhere, even
  // on the floating window itself.
  QCursor::setPos(dlg_.geometry().center());
  ASSERT_TRUE(wait_until([&] { return !dlg_.strip_shown(); }, 5000));
  EXPECT_FALSE(strip->isVisible());

  // Dragging the window hides the strip at once.
  mouse(dlg_, QEvent::MouseButtonPress, QPoint(10, 10));
  mouse(dlg_, QEvent::MouseButtonRelease, QPoint(10, 10));
  ASSERT_TRUE(dlg_.strip_shown());
  mouse(dlg_, QEvent::MouseButtonPress, QPoint(60, 10));
  mouse(dlg_, QEvent::MouseMove, QPoint(70, 10));
  EXPECT_FALSE(dlg_.strip_shown());
  EXPECT_FALSE(strip->isVisible());
  mouse(dlg_, QEvent::MouseButtonRelease, QPoint(70, 10));
}

TEST_F(FloatingWindowTest, StripButtonsGoToTheMainWindowUnchanged) {
  QToolBar* bar = dlg_.strip()->toolbar();
  const std::vector<std::pair<int, std::string>> expected = {
      {1010, "开始"}, {1023, "停止"}, {1024, "批量下载"}, {40023, "定时下载"}, {1032, "在线浏览"}, {1031, "查看结果"}};
  std::vector<std::pair<int, std::string>> buttons;
  for (QAction* a : bar->actions())
    if (!a->text().isEmpty()) buttons.emplace_back(a->objectName().toInt(), a->text().toStdString());
  ASSERT_EQ(buttons, expected);
  mouse(dlg_, QEvent::MouseButtonPress, QPoint(10, 10));
  mouse(dlg_, QEvent::MouseButtonRelease, QPoint(10, 10));
  ASSERT_TRUE(dlg_.strip()->isVisible());
  for (QAction* a : bar->actions())
    if (!a->text().isEmpty()) a->trigger();
  ASSERT_TRUE(wait_until([&] { return commands_.size() == 6; }));
  EXPECT_EQ(commands_, (std::vector<int>{1010, 1023, 1024, 40023, 1032, 1031}));
  // A tool window of its own, not a pop-up that a click elsewhere would close.
  EXPECT_EQ(dlg_.strip()->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_EQ(dlg_.strip()->parentWidget(), nullptr);
}

TEST_F(FloatingWindowTest, DoubleClickRightOfTheArrowTogglesTheMainWindowAndTheMenuActs) {
  QMouseEvent on_arrow(QEvent::MouseButtonDblClick, QPointF(36, 10), QPointF(dlg_.mapToGlobal(QPoint(36, 10))),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&dlg_, &on_arrow);
  EXPECT_EQ(main_toggles_, 0);
  QMouseEvent right_of_it(QEvent::MouseButtonDblClick, QPointF(37, 10), QPointF(dlg_.mapToGlobal(QPoint(37, 10))),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&dlg_, &right_of_it);
  EXPECT_EQ(main_toggles_, 1);
  EXPECT_FALSE(dlg_.dragging());

  QMenu* menu = dlg_.create_menu();
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text().toStdString(), "隐藏悬浮窗");
  EXPECT_EQ(menu->actions()[1]->text().toStdString(), "退出");
  menu->actions()[0]->trigger();
  EXPECT_EQ(commands_, std::vector<int>{40008});
  menu->actions()[1]->trigger();
  EXPECT_EQ(exits_, 1);
  delete menu;
}

TEST_F(FloatingWindowTest, PositionAndVisibilityGoThroughTheWindowStateRecord) {
  // Shown flag set: the toggle hides it and clears the flag, and back again.
  ctx().window_state.set_byte(WindowStateRecord::kFloatingShown, 1);
  dlg_.ToggleVisible();
  EXPECT_FALSE(dlg_.isVisible());
  EXPECT_EQ(ctx().window_state.byte(WindowStateRecord::kFloatingShown), 0);
  dlg_.ToggleVisible();
  EXPECT_TRUE(dlg_.isVisible());
  EXPECT_EQ(ctx().window_state.byte(WindowStateRecord::kFloatingShown), 1);

  // config.ini says: hidden, at (150, 200). The core's loader moves and hides it.
  ForwardingPort port(dlg_);
  port.set_screen_size(800, 600);
  WindowStateRecord saved = default_window_state();
  saved.set_byte(WindowStateRecord::kFloatingShown, 0);
  saved.set_int32(WindowStateRecord::kFloatingLeft, 150);
  saved.set_int32(WindowStateRecord::kFloatingTop, 200);
  test::write_file(ctx().paths.window_state_file, std::string(saved.bytes.begin(), saved.bytes.end()));
  load_window_state(ctx(), port);
  EXPECT_FALSE(dlg_.isVisible());
  EXPECT_EQ(dlg_.pos(), QPoint(150, 200));
  EXPECT_EQ(ctx().window_state.byte(WindowStateRecord::kFloatingShown), 0);

  // The saver reads the window's place back.
  dlg_.move_to(210, 120);
  ASSERT_TRUE(save_window_state(ctx(), port));
  EXPECT_EQ(ctx().window_state.int32(WindowStateRecord::kFloatingLeft), 210);
  EXPECT_EQ(ctx().window_state.int32(WindowStateRecord::kFloatingTop), 120);
}

TEST_F(FloatingWindowTest, DragEffectsOfferMoveAndRefuseWithCtrlOrWithoutText) {
  QMimeData text;
  text.setText(QStringLiteral("http://example.invalid/"));
  QMimeData no_text;
  no_text.setData(QStringLiteral("application/octet-stream"), QByteArray("x"));
  struct Case {
    const QMimeData* data;
    Qt::KeyboardModifiers modifiers;
    bool enter_accepted;
    Qt::DropAction enter_action;
    bool move_accepted;
  };
  const Case cases[] = {
      {&text, Qt::NoModifier, true, Qt::MoveAction, true},
      {&text, Qt::ControlModifier, true, Qt::CopyAction, false},
      {&no_text, Qt::NoModifier, false, Qt::IgnoreAction, false},
  };
  for (const Case& c : cases) {
    QDragEnterEvent enter(QPoint(50, 14), Qt::CopyAction | Qt::MoveAction, c.data, Qt::LeftButton, c.modifiers);
    enter.ignore();
    QApplication::sendEvent(&dlg_, &enter);
    EXPECT_EQ(enter.isAccepted(), c.enter_accepted);
    if (c.enter_accepted) {
      EXPECT_EQ(enter.dropAction(), c.enter_action);
    }
    QDragMoveEvent move(QPoint(51, 14), Qt::CopyAction | Qt::MoveAction, c.data, Qt::LeftButton, c.modifiers);
    move.ignore();
    QApplication::sendEvent(&dlg_, &move);
    EXPECT_EQ(move.isAccepted(), c.move_accepted);
  }
  EXPECT_FALSE(drop(QStringLiteral("http://example.invalid/"), Qt::ControlModifier));
  EXPECT_FALSE(drop(QString()));
  EXPECT_EQ(queue_bytes(), "");
}

TEST_F(FloatingWindowTest, DroppedAddressIsQueuedOnceAndStartsAListRunWhenIdle) {
  test::TestServer server;
  ASSERT_TRUE(server.ok());
  server.serve("/one", "<html><body>one</body></html>");
  server.serve("/two", "<html><body>two</body></html>");
  harness_.store_settings(harness_.settings());
  const std::string one = server.url("/one");
  const std::string two = server.url("/two");
  ctx().window_state.set_byte(WindowStateRecord::kAutoOpen, 1);

  // While a session runs the address is only queued; a new file gets the level-1 marker.
  ctx().session.running = true;
  ASSERT_TRUE(drop(QString::fromStdString(one)));
  EXPECT_EQ(queue_bytes(), "1\x07" + one + "\x03");
  ASSERT_TRUE(wait_until([&] { return !checks_.empty(); }));
  EXPECT_EQ(ctx().window_state.byte(WindowStateRecord::kAutoOpen), 0);
  EXPECT_EQ(checks_.front(), std::make_pair(40005, false));
  EXPECT_EQ(list_runs_, 0);

  // The same address again: refused with the message, the file unchanged.
  EXPECT_TRUE(drop(QString::fromStdString(one)));
  ASSERT_TRUE(wait_until([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_, std::vector<std::string>{"这个地址已经在下载列表中！"});
  EXPECT_EQ(queue_bytes(), "1\x07" + one + "\x03");
  // An address the queue cannot hold is refused and changes nothing.
  EXPECT_FALSE(drop(QString::fromStdString(two + "\nx")));
  EXPECT_EQ(queue_bytes(), "1\x07" + one + "\x03");

  // Idle: the next address is appended and a list run works off the whole queue.
  ctx().session.running = false;
  ASSERT_TRUE(drop(QString::fromStdString(two)));
  EXPECT_EQ(queue_bytes(), "1\x07" + one + "\x03" + two + "\x03");
  ASSERT_TRUE(wait_until([&] { return list_runs_ == 1; }));
  ASSERT_TRUE(harness_.wait_session_end());
  EXPECT_EQ(server.request_count("/one"), 1);
  EXPECT_EQ(server.request_count("/two"), 1);
}

TEST_F(FloatingWindowTest, ADraggedLinkQueuesItsAddressNotItsCaption) {
  // What a browser offers when one of its links is dragged: the address as a
  // URI list and the link's caption as plain text.
  const std::string address = "http://127.0.0.1:9/list2.html";
  QMimeData link;
  link.setUrls({QUrl(QString::fromStdString(address))});
  link.setText(QStringLiteral("DRAG-ME list2"));
  ctx().session.running = true;  // queue only
  ASSERT_TRUE(drop(link));
  EXPECT_EQ(queue_bytes(), "1\x07" + address + "\x03");
  // A URI list alone is enough to be dropped.
  QMimeData uris;
  uris.setUrls({QUrl(QStringLiteral("https://example.invalid/a"))});
  ASSERT_TRUE(drop(uris));
  EXPECT_EQ(queue_bytes(), "1\x07" + address + "\x03https://example.invalid/a\x03");
}

TEST_F(FloatingWindowTest, DropsLongerThanAQueueEntryAreRefusedWhole) {
  // The queue holds entries of up to 1999 bytes (the address buffer less its end).
  const std::string prefix = "http://example.invalid/";
  const std::string longest = prefix + std::string(1999 - prefix.size(), 'a');
  ctx().session.running = true;  // queue only
  ASSERT_TRUE(drop(QString::fromStdString(longest)));
  EXPECT_EQ(queue_bytes(), "1\x07" + longest + "\x03");
  // Longer texts, even once cut to 2047 bytes, are never written in part.
  const QString too_long = QString::fromStdString(prefix) + QString::fromUtf8("网").repeated(800);
  EXPECT_FALSE(drop(too_long));
  EXPECT_FALSE(drop(QString::fromStdString(longest + "b")));
  EXPECT_EQ(queue_bytes(), "1\x07" + longest + "\x03");
}

// Under Xvfb (QT_QPA_PLATFORM=xcb) with PAGEHAUL_SCREENSHOT_DIR set: the window
// where start-up puts it, a session running, its strip open, saved as
// floating_with_strip.png (the area around them, enlarged 3 times) for a person
// to look at.
TEST_F(FloatingWindowTest, ScreenshotWithTheStripOpen) {
  const QString dir = qEnvironmentVariable("PAGEHAUL_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "set PAGEHAUL_SCREENSHOT_DIR and run under xvfb-run";
  const int left = dlg_.screen()->geometry().width() - 720;
  dlg_.move_to(left, 420);
  ctx().session.running = true;
  for (int i = 0; i < 5; ++i) dlg_.advance_indicator();
  mouse(dlg_, QEvent::MouseButtonPress, QPoint(10, 10));
  mouse(dlg_, QEvent::MouseButtonRelease, QPoint(10, 10));
  ASSERT_TRUE(dlg_.strip_shown());
  ctx().session.running = false;
  dlg_.indicator_timer();
  wait_until([] { return false; }, 700);
  const QPixmap shot = dlg_.screen()->grabWindow(0, left - 20, 400, 440, 140);
  ASSERT_TRUE(shot.scaled(shot.size() * 3).save(dir + QStringLiteral("/floating_with_strip.png")));
}

TEST(FloatingStrip, StaysOnTheScreenWithEveryButton) {
  const QRect screen(0, 0, 1024, 768);
  struct Case {
    QRect floating;
    QPoint expected;  // top-left of the strip
  } cases[] = {
      {{100, 100, 160, 60}, {100, 162}},                     // room enough: under it, left edges lined up
      {{900, 100, 160, 60}, {1024 - kStripWidth, 162}},      // at the right edge: moved in
      {{-50, 100, 160, 60}, {0, 162}},                       // partly off the left edge
      {{100, 700, 160, 60}, {100, 700 - 2 - kStripHeight}},  // at the bottom: above it
  };
  for (const Case& c : cases) {
    const QRect strip = strip_geometry(c.floating, screen);
    EXPECT_EQ(strip.topLeft(), c.expected) << c.floating.x() << "," << c.floating.y();
    EXPECT_EQ(strip.size(), QSize(kStripWidth, kStripHeight));
    EXPECT_TRUE(screen.contains(strip));
  }
}

}  // namespace
}  // namespace pagehaul
