/*
 * Drives the main window as its user, its tray and its port would, then checks what the window
 * shows and passes on. Tests on MainWindow take the fixture's dialog, reach controls by their
 * numbers, and read results from the widgets, from context.window_state or from the fixture's
 * records: sunk holds command numbers handed on, opened holds addresses, power_offs counts
 * shutdowns. Two tests near the end build their own context and dialog, connect their signals
 * first and then call OnInitDialog, since they watch browsing and destruction directly.
 */
#include "mainwindow/pagehaul_dlg.h"
#include "mainwindow/gui_window_port.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>
#include <filesystem>

#include "floating/suspend_dlg.h"
#include "gui/dialog_fixture.h"
#include "gui/dialog_test_support.h"
#include "mainwindow/main_menu.h"
#include "mainwindow/main_texts.h"
#include "mainwindow/skins.h"
#include "mainwindow/status_bar.h"
#include "mainwindow/tray_icon.h"
#include "settings/settings_store.h"
#include "ui/maker_site.h"
#include "ui/super_button.h"
#include "ui/true_color_toolbar.h"

namespace pagehaul::test {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }
// A command by its number (ids::Command).
ids::Command cmd(int number) { return static_cast<ids::Command>(number); }

using MainWindow = DialogFixture;

// Looks each control up by number and compares its exact class, so swapping the start button for a
// plain QPushButton would fail here. A null text in the table means that the content is not
// compared.
TEST_F(MainWindow, CarriesEveryControlWithItsIdKindAndText) {
  struct Expect {
    int id;
    const char* kind;
    const char* text;
  };
  const Expect table[] = {
      {1010, "pagehaul::CSuperButton", "开始"},
      {1014, "QRadioButton", "全选"},
      {1016, "QRadioButton", "不选"},
      {1006, "QCheckBox", "网页"},
      {1009, "QCheckBox", "文本"},
      {1007, "QCheckBox", "图片"},
      {1008, "QCheckBox", "音乐"},
      {1013, "QCheckBox", "动画"},
      {1011, "QCheckBox", "视频"},
      {1018, "QPlainTextEdit", nullptr},
      {1012, "QPlainTextEdit", nullptr},
      {1003, "QComboBox", nullptr},
      {1015, "QComboBox", nullptr},
      {1019, "QLabel", "层"},
      {-1, "QLabel", "网 址"},
  };
  for (const Expect& e : table) {
    SCOPED_TRACE(e.id);
    QWidget* w = control<QWidget>(e.id);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), e.kind);
    if (!e.text) continue;
    // Push buttons, radio buttons and check boxes share QAbstractButton, so one cast covers the
    // three kinds.
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_EQ(button->text(), u(e.text));
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(label->text(), u(e.text));
    }
  }
  EXPECT_EQ(dialog->windowTitle(), u("蓝莓枝网页下载器3.4"));
  EXPECT_TRUE(control<QComboBox>(1003)->isEditable());
  EXPECT_FALSE(control<QComboBox>(1015)->isEditable());
  EXPECT_TRUE(control<QPushButton>(1010)->isDefault());
  // Dialog units become pixels at 1.5 across and 1.625 down: 30,89 10x10 is 45,145 15x16.
  EXPECT_EQ(control<QRadioButton>(1014)->geometry(), QRect(45, 145, 15, 16));
  // Positions round to the nearest pixel: 89 units down are 144.625 and become 145, while 341
  // units are 554.125 and become 554.
  EXPECT_EQ(control<QCheckBox>(1011)->geometry(), QRect(45, 554, 15, 16));
}

TEST_F(MainWindow, OpensWithTheFirstStartState) {
  EXPECT_EQ(dialog->size(), QSize(868, 652));
  for (int id : {1006, 1009, 1007, 1008, 1013, 1011}) EXPECT_TRUE(control<QCheckBox>(id)->isChecked()) << id;
  EXPECT_TRUE(control<QRadioButton>(1014)->isChecked());
  EXPECT_FALSE(control<QRadioButton>(1016)->isChecked());
  EXPECT_EQ(dialog->depth_index(), 0);
  // Skin 9 is "简单", the default that an out-of-range skin number also falls back to.
  EXPECT_EQ(dialog->skin(), 9);
  EXPECT_EQ(control<QPlainTextEdit>(1018)->toPlainText(), u("点击“开始”"));
  EXPECT_EQ(control<QPlainTextEdit>(1012)->toPlainText(), QString());
  EXPECT_FALSE(dialog->auto_shutdown());
}

// Up to 9 the index equals the number of levels shown. Index 10 is the entry for no limit, so it
// must not be read as ten levels.
TEST_F(MainWindow, DepthBoxHoldsZeroToNineThenUnlimited) {
  auto* depth = control<QComboBox>(1015);
  ASSERT_EQ(depth->count(), 11);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(depth->itemText(i), QString::number(i));
  EXPECT_EQ(depth->itemText(10), u("不限"));
  dialog->set_depth_index(10);
  EXPECT_EQ(dialog->depth_index(), 10);
}

TEST_F(MainWindow, StatusBarHasThreePartsEndingAt100And600AndTheWelcomeLine) {
  StatusBar* bar = dialog->status_bar();
  ASSERT_EQ(bar->part_count(), 3);
  // Left plus width gives the exclusive edge. QRect::right() would be one less, 99 for this part.
  EXPECT_EQ(bar->part_rect(0).left() + bar->part_rect(0).width(), 100);
  EXPECT_EQ(bar->part_rect(1).left() + bar->part_rect(1).width(), 600);
  EXPECT_EQ(bar->part_rect(2).left() + bar->part_rect(2).width(), bar->width());
  EXPECT_TRUE(bar->text(0).isEmpty());
  EXPECT_TRUE(bar->text(1).isEmpty());
  EXPECT_TRUE(bar->text(2).contains(u("pagehaul.example")));
}

// Part 0 is 100 pixels wide, so a longer text is shown in a smaller font, which must not go below
// kSmallestTextPixels. The text itself must stay unshortened.
TEST_F(MainWindow, TimedRunTextsAreReadableWholeInPartZero) {
  StatusBar* bar = dialog->status_bar();
  for (const char* text : {"定时下载还剩：3次", "定时下载还剩：99次", "定时下载还剩：999次", "无限次下载"}) {
    SCOPED_TRACE(text);
    dialog->port().set_status_text(0, text);
    ASSERT_EQ(bar->text(0), u(text));
    const QFont font = bar->part_font(0);
    // Measures with the font the bar reports for this part, against the bar as paint device, so
    // the width matches what is drawn there.
    EXPECT_LE(QFontMetrics(font, bar).horizontalAdvance(u(text)), bar->text_rect(0).width());
    EXPECT_GE(QFontInfo(font).pixelSize(), StatusBar::kSmallestTextPixels);
    EXPECT_LE(bar->text_rect(0).right(), 100);
  }
  // Texts that fit keep the bar's own font.
  dialog->port().set_status_text(1, "下次下载还有：0小时1分钟0秒");
  EXPECT_EQ(bar->part_font(1), bar->font());
}

// Right edges in the window rules are exclusive: a control ends one pixel before them.
int right_edge(QWidget* w) { return w->geometry().left() + w->geometry().width(); }
// The sum is the exclusive edge, so a pane that ends at 406 touches one whose top is 406.
// QRect::bottom() would give 405.
int bottom_edge(QWidget* w) { return w->geometry().top() + w->geometry().height(); }

// The split follows cy - 226 - (cy - 632) / 2 in integer division. For 635 that is 635 - 226 - 1 =
// 408, and for 700 it is 700 - 226 - 34 = 440.
TEST_F(MainWindow, LaysTheControlsOutByThePixelRules) {
  struct Case {
    int cx, cy, split;
  };
  // At a height of 632 the upper pane ends 226 pixels above the bottom; each two
  // further pixels give one to each pane; odd pixels go to the lower pane.
  const Case cases[] = {{900, 632, 406}, {900, 634, 407}, {900, 635, 408}, {1200, 700, 440}, {2000, 1400, 790}};
  auto* upper = control<QPlainTextEdit>(1018);
  auto* lower = control<QPlainTextEdit>(1012);
  const int upper_top = upper->geometry().top();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
    set_client_size(c.cx, c.cy);
    // Stops here if the window did not take the requested size, as the edge checks below would
    // then fail for a misleading reason.
    ASSERT_EQ(dialog->client()->size(), QSize(c.cx, c.cy));
    EXPECT_EQ(right_edge(dialog->toolbar()), c.cx - 2);
    // The top row hangs on the right edge and the address box takes up the spare width. At 900 it
    // ends at 720, the label spans 728 to 753, the depth box 759 to 815 and the start button 821
    // to 895.
    EXPECT_EQ(right_edge(control<QComboBox>(1003)), c.cx - 180);
    EXPECT_EQ(control<QLabel>(1019)->geometry().left(), c.cx - 172);
    EXPECT_EQ(control<QLabel>(1019)->width(), 25);
    EXPECT_EQ(control<QComboBox>(1015)->geometry().left(), c.cx - 141);
    EXPECT_EQ(control<QComboBox>(1015)->width(), 56);
    EXPECT_EQ(control<QPushButton>(1010)->geometry().left(), c.cx - 79);
    EXPECT_EQ(control<QPushButton>(1010)->width(), 74);
    EXPECT_EQ(upper->geometry().top(), upper_top);
    EXPECT_EQ(bottom_edge(upper), c.split);
    EXPECT_EQ(right_edge(upper), c.cx - 2);
    EXPECT_EQ(lower->geometry().top(), c.split);
    EXPECT_EQ(bottom_edge(lower), c.cy - 20);
    EXPECT_EQ(right_edge(lower), c.cx - 2);
    // The bar begins at cy - 20, exactly where the lower pane ends, and stops two pixels short of
    // the right side like the panes.
    EXPECT_EQ(dialog->status_bar()->geometry(), QRect(0, c.cy - 20, c.cx - 2, 20));
  }
  // Below 632 the half is taken toward zero: 629 gives d = -1, not -2.
  dialog->layout_controls(900, 629);
  // layout_controls is called directly, without resizing the window. The pane ends at 404;
  // rounding the half downwards would give 405.
  EXPECT_EQ(bottom_edge(upper), 629 + 1 - 226);
}

TEST_F(MainWindow, KeepsItsSizeBetween868x652And3200x2400) {
  dialog->resize(300, 200);
  EXPECT_EQ(dialog->size(), QSize(868, 652));
  dialog->resize(5000, 4000);
  EXPECT_EQ(dialog->size(), QSize(3200, 2400));
}

// Renders the widget into an image and reads one point, so the check sees the painted colour
// rather than a palette entry. The point is in the widget's own coordinates.
QColor pixel(QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); }

// "薰衣草" is the eighth entry of the skin menu but skin number 6, so a menu position cannot serve as
// a skin index.
TEST_F(MainWindow, ChosenSkinTintsTheDialogAndItsControlsAtOnce) {
  find_command(dialog->main_menu(), cmd(40017))->trigger();  // "薰衣草"
  const QColor lavender(199, 168, 234);
  EXPECT_EQ(dialog->skin(), 6);
  EXPECT_EQ(context.window_state.byte(WindowStateRecord::kSkinIndex), 6);
  // This point lies left of and above the first option image, which starts at 10,132, so bare
  // background is read.
  EXPECT_EQ(pixel(dialog->client(), QPoint(4, 128)), lavender);
  auto* upper = control<QPlainTextEdit>(1018);
  // Samples near the bottom right corner of the pane, away from the log text at its top.
  EXPECT_EQ(pixel(upper->viewport(), QPoint(upper->viewport()->width() - 5, upper->viewport()->height() - 5)),
            lavender);
  // Every control on the window; menus and drop-down lists are windows of their own.
  for (QWidget* w : dialog->findChildren<QWidget*>())
    if (w->window() == dialog.get() && !qobject_cast<CSuperButton*>(w)) {
      EXPECT_EQ(w->palette().color(QPalette::Window), lavender) << w->objectName().toStdString();
    }

  // A stored skin byte beyond the table is the default skin "简单".
  dialog->port().apply_skin(200);
  EXPECT_EQ(dialog->skin(), 9);
  // The record is corrected as well: it holds 9 afterwards, not the 200 that was passed in.
  EXPECT_EQ(context.window_state.byte(WindowStateRecord::kSkinIndex), 9);
  EXPECT_EQ(pixel(dialog->client(), QPoint(4, 128)), QColor(212, 208, 200));
}

// Eight images stand 58 pixels apart, the first at y 132 and the last at 132 + 58 * 7 = 538. A
// corner in the skin's colour beside edges in another colour shows that the mask is applied.
TEST_F(MainWindow, DrawsTheOptionImagesThroughTheirMask) {
  const QImage client = dialog->client()->grab().toImage();
  const QColor skin = dialog->skin_colour();
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const QPoint origin(10, 132 + 58 * k);
    EXPECT_EQ(client.pixelColor(origin), skin);                  // masked-out corner
    EXPECT_NE(client.pixelColor(origin + QPoint(16, 2)), skin);  // badge edge
    EXPECT_NE(client.pixelColor(origin + QPoint(3, 16)), skin);
  }
}

TEST_F(MainWindow, MenuBarHasItsFourPopupsWithTheirCommandsInOrder) {
  struct Item {
    // In this table 0 marks a separator and -1 a submenu, whose text is compared but not its
    // object name. Positive numbers are command numbers.
    int id;
    const char* text;
  };
  const std::vector<std::pair<const char*, std::vector<Item>>> menus = {
      {"系统", {{40008, "显示/隐藏悬浮窗"}, {40009, "隐藏主窗口"}, {0, nullptr}, {40007, "退出"}}},
      {"设置",
       {{65531, "参数"},
        {40024, "过滤列表"},
        {-1, "换肤"},
        {0, nullptr},
        {40005, "下载完成自动打开"},
        {40004, "下载完成自动关机"}}},
      {"高级", {{1024, "批量下载"}, {40023, "定时下载"}, {40031, "搜索"}}},
      {"蓝莓枝系列软件",
       {{32776, "检查更新"},
        {40022, "教程"},
        {0, nullptr},
        {32771, "联系方式"},
        {40001, "我的网站"},
        {0, nullptr},
        {32777, "关于蓝莓枝软件"}}},
  };
  const QList<QAction*> tops = dialog->main_menu()->actions();
  ASSERT_EQ(tops.size(), 4);
  for (int m = 0; m < 4; ++m) {
    // Each title carries its Alt key.
    const char* keys[] = {"(&S)", "(&T)", "(&A)", "(&H)"};
    EXPECT_EQ(tops[m]->text(), u(menus[m].first) + u(keys[m]));
    // Index 2 of "(&S)" is the letter S, and Qt's key codes for A to Z equal the capital letters'
    // character codes.
    EXPECT_EQ(QKeySequence::mnemonic(tops[m]->text()), QKeySequence(Qt::ALT | Qt::Key(keys[m][2])));
    const QList<QAction*> items = tops[m]->menu()->actions();
    // Must be an ASSERT: the loop below uses the menu's own item count to index the expected
    // table.
    ASSERT_EQ(items.size(), static_cast<qsizetype>(menus[m].second.size())) << menus[m].first;
    for (int i = 0; i < items.size(); ++i) {
      const Item& want = menus[m].second[i];
      if (want.id == 0) {
        EXPECT_TRUE(items[i]->isSeparator());
      } else {
        EXPECT_EQ(items[i]->text(), u(want.text));
        if (want.id > 0) {
          EXPECT_EQ(items[i]->objectName(), QString::number(want.id));
        }
      }
    }
  }
  const char* skins[] = {"淡淡香草", "苹果绿",   "旃檀香", "辽阔天空", "粉红浪漫",
                         "白银时代", "淡黄柔情", "薰衣草", "秋日原野", "简单"};
  // The numbers do not rise with the menu order, as 40019 stands third, so each entry is matched
  // to its number by position in these two lists.
  const int skin_ids[] = {40011, 40012, 40019, 40013, 40014, 40015, 40016, 40017, 40018, 40020};
  const QList<QAction*> skin_items = tops[1]->menu()->actions()[2]->menu()->actions();
  ASSERT_EQ(skin_items.size(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(skin_items[i]->text(), u(skins[i]));
    EXPECT_EQ(skin_items[i]->objectName(), QString::number(skin_ids[i]));
  }
}

// Each trigger flips the menu mark and the flag behind it together. Automatic opening is read back
// from the window state record, automatic shutdown from the dialog.
TEST_F(MainWindow, CheckMarksFollowTheFlags) {
  QAction* auto_open = find_command(dialog->main_menu(), cmd(40005));
  QAction* auto_off = find_command(dialog->main_menu(), cmd(40004));
  QAction* floating = find_command(dialog->main_menu(), cmd(40008));
  EXPECT_FALSE(auto_open->isChecked());
  EXPECT_FALSE(auto_off->isChecked());
  EXPECT_TRUE(floating->isChecked());  // the floating window shows on a first start

  auto_open->trigger();
  EXPECT_TRUE(auto_open->isChecked());
  EXPECT_EQ(context.window_state.byte(WindowStateRecord::kAutoOpen), 1);
  auto_off->trigger();
  EXPECT_TRUE(auto_off->isChecked());
  EXPECT_TRUE(dialog->auto_shutdown());

  auto_open->trigger();
  auto_off->trigger();
  EXPECT_FALSE(auto_open->isChecked());
  EXPECT_EQ(context.window_state.byte(WindowStateRecord::kAutoOpen), 0);
  EXPECT_FALSE(auto_off->isChecked());
  EXPECT_FALSE(dialog->auto_shutdown());
  // Ticking the shutdown entry merely arms it; no power-off has been requested.
  EXPECT_EQ(power_offs, 0);
}

TEST_F(MainWindow, TrayHasItsTipAndFourEntryMenu) {
  CSuspendDlg floating(context);
  floating.show();
  dialog->set_floating_window(&floating);
  TrayIcon* tray = dialog->tray();
  EXPECT_EQ(tray->icon()->toolTip(), u("蓝莓枝网页下载器\n单击：显示/隐藏窗口\n右键：弹出菜单"));
  QMenu* menu = tray->menu();
  const QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0]->text(), u("显示/隐藏"));
  EXPECT_EQ(items[0]->objectName(), "40009");
  EXPECT_EQ(items[1]->text(), u("悬浮窗"));
  EXPECT_EQ(items[1]->objectName(), "40008");
  EXPECT_TRUE(items[2]->isSeparator());
  EXPECT_EQ(items[3]->text(), u("退出"));
  // The tray's exit has a number of its own, unlike the menu bar's 40007, and the two end the
  // dialog with different results.
  EXPECT_EQ(items[3]->objectName(), "1");

  // The menu refreshes its tick when it is about to show, so the signal is sent by hand instead of
  // opening a popup.
  Q_EMIT menu->aboutToShow();
  EXPECT_TRUE(items[1]->isChecked());
  items[1]->trigger();  // hides the floating window and unticks the menu bar's mark
  EXPECT_FALSE(floating.isVisible());
  EXPECT_FALSE(find_command(dialog->main_menu(), cmd(40008))->isChecked());
  Q_EMIT menu->aboutToShow();
  EXPECT_FALSE(items[1]->isChecked());
  // The floating window is a local and is destroyed before the fixture's dialog, so the dialog
  // must let go of it here.
  dialog->set_floating_window(nullptr);
}

// With close behaviour 1 the close box keeps the program running. The tray's exit bypasses that
// setting and ends with Accepted, where the menu bar's exit gives Rejected.
TEST_F(MainWindow, TrayExitEndsTheProgramEvenWhenClosingMinimises) {
  context.settings_record.set_byte(SettingsRecord::kCloseBehaviour, 1);
  dialog->tray()->menu()->actions()[3]->trigger();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(MainWindow, MenuExitEndsWithCancel) {
  // Rejected is 0, which is also the result of a new QDialog, so -1 is set first to prove that the
  // exit wrote it.
  dialog->setResult(-1);
  find_command(dialog->main_menu(), cmd(40007))->trigger();
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(MainWindow, CloseBoxFollowsTheStoredCloseBehaviour) {
  // 1: keep running out of sight. There is no tray on the offscreen platform, so
  // the window is minimised rather than hidden, and stays reachable. The close
  // box reads setting.kbv again first.
  SettingsRecord record = default_settings_record();
  record.set_byte(SettingsRecord::kCloseBehaviour, 1);
  ASSERT_TRUE(save_settings(context, record));
  // A result still at -1 after close() shows that the dialog was not ended, just put out of sight.
  dialog->setResult(-1);
  dialog->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->result(), -1);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->isMinimized());

  dialog->showNormal();
  record.set_byte(SettingsRecord::kCloseBehaviour, 0);
  ASSERT_TRUE(save_settings(context, record));
  // Escape follows the stored behaviour too: with 0 saved it ends the dialog with Rejected.
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(MainWindow, WithoutATrayHidingMinimisesAndTheTrayCommandBringsItBack) {
  // The whole test rests on there being no tray, so it stops at once on a platform that has one.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  dialog->tray()->on_activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->isMinimized());
  // The same click works both ways: the first minimised the window, this one restores it.
  dialog->tray()->on_activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isMinimized());
  // Minimising by hand keeps the window where the desktop can restore it.
  dialog->showMinimized();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->isVisible());
}

// Covers both ways of being out of sight, since a minimised window still counts as visible while a
// hidden one does not.
TEST_F(MainWindow, ASecondStartBringsTheWindowBackFromWhereverItWas) {
  dialog->showMinimized();
  dialog->bring_forward();
  EXPECT_FALSE(dialog->isMinimized());
  dialog->hide();  // hidden in the tray, or a tray that has gone since
  dialog->bring_forward();
  EXPECT_TRUE(dialog->isVisible());
}

// The check returns the reason why powering off cannot work, or an empty string when it can. A
// reason is shown in a message box and the tick does not stay.
TEST_F(MainWindow, PowerOffThatCannotActIsRefusedWhenTicked) {
  dialog->set_power_off_check([] { return u("无法自动关机：没有系统总线"); });
  std::vector<bool> told;
  QObject::connect(dialog.get(), &CPagehaulDlg::auto_shutdown_changed, dialog.get(),
                   [&](bool on) { told.push_back(on); });
  // The answer has to be prepared before the trigger, because the message box holds up the call
  // until someone presses a button.
  ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
  find_command(dialog->main_menu(), cmd(40004))->trigger();
  EXPECT_EQ(answers.texts(), std::deque<std::string>{"无法自动关机：没有系统总线"});
  EXPECT_FALSE(dialog->auto_shutdown());
  EXPECT_FALSE(find_command(dialog->main_menu(), cmd(40004))->isChecked());
  // A refusal changes nothing, so listeners are not told. After the accepted tick below, told
  // holds exactly one true.
  EXPECT_TRUE(told.empty());

  dialog->set_power_off_check([] { return QString(); });
  find_command(dialog->main_menu(), cmd(40004))->trigger();
  EXPECT_TRUE(dialog->auto_shutdown());
  EXPECT_EQ(told, std::vector<bool>{true});
}

TEST_F(MainWindow, AnAddressHandedToTheWindowIsDownloadedUnlessASessionRuns) {
  dialog->hide();
  dialog->download_address(u("http://example.test/page.html"));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->address_text(), "http://example.test/page.html");
  // 1010 is the start button's number: the address is put into the box and then started as if the
  // button had been pressed.
  EXPECT_EQ(sunk, std::vector<int>{1010});

  // A running session is never stopped by it (开始 would stop it): the user is told.
  CPagehaulDlg::SessionHooks running;
  running.running = [] { return true; };
  dialog->set_session_hooks(running);
  ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok)});
  dialog->download_address(u("http://example.test/other.html"));
  ASSERT_EQ(answers.texts().size(), 1u);
  EXPECT_NE(answers.texts().front().find("http://example.test/other.html"), std::string::npos);
  // The list still holds the single start from before, and the address box keeps the first page.
  EXPECT_EQ(sunk, std::vector<int>{1010});
  EXPECT_EQ(dialog->address_text(), "http://example.test/page.html");
}

// The two radio buttons act as commands on the six kind boxes and exclude each other.
TEST_F(MainWindow, SelectAllAndSelectNoneSetTheKindBoxes) {
  QTest::mouseClick(control<QRadioButton>(1016), Qt::LeftButton);
  for (int id : {1006, 1009, 1007, 1008, 1013, 1011}) EXPECT_FALSE(control<QCheckBox>(id)->isChecked()) << id;
  EXPECT_TRUE(control<QRadioButton>(1016)->isChecked());
  EXPECT_FALSE(control<QRadioButton>(1014)->isChecked());
  QTest::mouseClick(control<QRadioButton>(1014), Qt::LeftButton);
  EXPECT_EQ(dialog->kind_boxes(), (std::array<bool, 6>{true, true, true, true, true, true}));
  EXPECT_TRUE(control<QRadioButton>(1014)->isChecked());
  EXPECT_FALSE(control<QRadioButton>(1016)->isChecked());
  // Clicking the ticked "全选" again leaves it ticked.
  QTest::mouseClick(control<QRadioButton>(1014), Qt::LeftButton);
  EXPECT_TRUE(control<QRadioButton>(1014)->isChecked());
}

// Kind order is not number order: the boxes run 1006, 1009, 1007, 1008, 1013, 1011. Clearing 1007
// and 1011 therefore clears positions 2 and 5.
TEST_F(MainWindow, KindBoxesAreReadInKindOrder) {
  control<QCheckBox>(1007)->setChecked(false);  // 图片
  control<QCheckBox>(1011)->setChecked(false);  // 视频
  EXPECT_EQ(dialog->kind_boxes(), (std::array<bool, 6>{true, true, false, true, true, false}));
}

// The settings, filter and list dialogs the window opens itself
// (tests/gui/dialog_commands_test.cpp).
TEST_F(MainWindow, HandsTheDownloadCommandsToTheSink) {
  QTest::mouseClick(control<QPushButton>(1010), Qt::LeftButton);
  // Toolbar buttons are found by object name, which is the command number written as text.
  for (const char* id : {"1010", "1023", "1031"}) dialog->toolbar()->findChild<QToolButton*>(id)->click();
  find_command(dialog->main_menu(), cmd(32776))->trigger();
  context.session.running = true;
  find_command(dialog->main_menu(), cmd(32776))->trigger();  // no update check while a session runs
  context.session.running = false;
  // 1010 comes twice, from the start button and from its toolbar twin, while 32776 comes once
  // because the second trigger fell within a running session.
  EXPECT_EQ(sunk, (std::vector<int>{1010, 1010, 1023, 1031, 32776}));
}

TEST_F(MainWindow, ProgressShowsInTheStatusBarAndTheTrayTipAndAStartClearsTheNotes) {
  const QString tip = u(texts::kTrayTip);
  const QString expected = u("网页：已下载12个，排队34个；文件：已保存56个，失败2个；1.5 MB");
  dialog->set_status_text(1, "网址http://old.test/被过滤");  // a note the last session left
  dialog->run_command(ids::Command::kStart);
  EXPECT_EQ(dialog->status_bar()->text(1), QString());

  // The last value is a byte count: 1536 * 1024 is one and a half times 1024 * 1024 and reads as
  // 1.5 MB.
  dialog->show_progress({12, 34, 56, 2, 1536 * 1024});
  EXPECT_EQ(dialog->status_bar()->text(1), expected);
  EXPECT_EQ(dialog->tray()->icon()->toolTip(), tip + u("\n") + expected);
  EXPECT_EQ(dialog->status_bar()->text(2), maker::welcome_line()) << "the welcome line stays";

  dialog->show_session_end(u("全部下载完成！共下载了12个网页，保存了56个文件。"));
  // The end of a session takes the progress off the tray tip, leaving the plain tip.
  EXPECT_EQ(dialog->tray()->icon()->toolTip(), tip);
  dialog->show_session_start();
  EXPECT_EQ(dialog->status_bar()->text(1), QString());
}

// The notifier is replaced by one that records title and body. Of three session ends, the one with
// the window in view must stay silent, and the minimised and hidden ones must each notify once.
TEST_F(MainWindow, ASessionEndNotifiesTheDesktopOnlyWhileTheWindowIsOutOfSight) {
  std::vector<std::pair<QString, QString>> shown;
  dialog->set_notifier([&](const QString& summary, const QString& body) {
    shown.emplace_back(summary, body);
    return true;
  });
  const QString summary = u("下载结束！共下载了3个网页，保存了9个文件，有1个文件未能下载。");
  dialog->show_session_end(summary);
  EXPECT_TRUE(shown.empty()) << "the window shows the end itself";

  dialog->showMinimized();
  QCoreApplication::processEvents();
  dialog->show_session_end(summary);
  // Restored first, so that the next case is a hidden window that is not minimised as well.
  dialog->showNormal();
  dialog->hide();  // hidden in the tray
  dialog->show_session_end(summary);
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& [title, body] : shown) {
    EXPECT_EQ(title, u(texts::kSessionEndedTitle));
    EXPECT_EQ(body, summary);
  }
}

// Units step at 1024: below that the count is plain, above it one decimal is shown. TB is the
// largest unit, so 5000 TB does not move up to a further one.
TEST(MainWindowTexts, ByteCountsReadAsAUserReadsThem) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {5 * 1024 * 1024, "5.0 MB"},
      {int64_t(3) << 40, "3.0 TB"},
      {int64_t(5000) << 40, "5000.0 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(byte_count_text(bytes), QString::fromUtf8(text)) << bytes;
}

TEST_F(MainWindow, EnterInTheAddressBoxPressesTheStartButton) {
  auto* address = control<QComboBox>(1003);
  address->setFocus();
  QTest::keyClick(address->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(sunk, std::vector<int>{1010});
}

TEST_F(MainWindow, AddressBoxListsTheHistoryAndSelectsItsTextOnFocus) {
  auto* address = control<QComboBox>(1003);
  dialog->set_address_text("http://typed.test/");
  // Filling an empty QComboBox makes its first item current and would overwrite the edit text,
  // which is why the typed address is checked again below.
  dialog->port().set_address_history({"http://a.test/", "http://b.test/x.htm"});
  ASSERT_EQ(address->count(), 2);
  EXPECT_EQ(address->itemText(0), u("http://a.test/"));
  EXPECT_EQ(address->itemText(1), u("http://b.test/x.htm"));
  EXPECT_EQ(dialog->address_text(), "http://typed.test/");  // the typed text stays

  dialog->activateWindow();
  // Focus events need an active window, so the test waits for that before it moves the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  // Moves the focus elsewhere and clears the selection, so a selected text afterwards can come
  // only from the new focus-in.
  control<QComboBox>(1015)->setFocus();
  address->lineEdit()->deselect();
  address->setFocus(Qt::MouseFocusReason);
  EXPECT_TRUE(QTest::qWaitFor([&] { return address->lineEdit()->selectedText() == u("http://typed.test/"); }));
}

// This test places no tutorial of its own, and "教程" hands the help file to the opening action.
TEST_F(MainWindow, OpensTheHelpFileAndTheMakersSite) {
  find_command(dialog->main_menu(), cmd(40022))->trigger();
  find_command(dialog->main_menu(), cmd(40001))->trigger();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(context.paths.help_file)));
  EXPECT_TRUE(opened[0].toLocalFile().endsWith(u("/教程.chm")));
  EXPECT_EQ(opened[1], QUrl(u("http://pagehaul.example/")));
}

// An empty address box becomes about:blank. In "a b\c" the space is dropped and the backslash
// turned into a slash, giving ab/c. Blanks alone are refused, so three commands yield two
// addresses.
TEST(MainWindowBrowse, HandsTheNormalisedAddressOrAboutBlankToTheBrowser) {
  TempDir dir;
  Context context(sandbox_paths(dir.path()));
  QStringList browsed;
  CPagehaulDlg dialog(
      context, [] {}, [](const QUrl&) {});
  QObject::connect(&dialog, &CPagehaulDlg::browse_requested, &dialog,
                   [&](const QString& address) { browsed << address; });
  dialog.OnInitDialog();
  dialog.run_command(cmd(1032));
  dialog.set_address_text("http://example.test/a b\\c");
  dialog.run_command(cmd(1032));
  dialog.set_address_text("   ");  // nothing left: refused
  dialog.run_command(cmd(1032));
  EXPECT_EQ(browsed, QStringList({u("about:blank"), u("http://example.test/ab/c")}));
}

TEST(MainWindowLifetime, DestructionEndsTheOtherWindowsStopsTheEngineThenSavesTheState) {
  TempDir dir;
  Context context(sandbox_paths(dir.path()));
  std::vector<std::string> steps;
  {
    // The inner block destroys the dialog while context and steps are still alive to be examined.
    CPagehaulDlg dialog(
        context, [] {}, [](const QUrl&) {});
    QObject::connect(&dialog, &CPagehaulDlg::ending, [&] { steps.push_back("windows"); });
    QObject::connect(&dialog, &CPagehaulDlg::engine_stop_requested, [&] {
      steps.push_back("engine");
      // Checked from inside the signal, because after destruction the file exists and no longer
      // tells when it was written.
      EXPECT_FALSE(std::filesystem::exists(context.paths.window_state_file)) << "saved before the engine stopped";
    });
    dialog.OnInitDialog();
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"windows", "engine"}));
  EXPECT_TRUE(std::filesystem::exists(context.paths.window_state_file)) << "config.ini is written last";
}

}  // namespace
}  // namespace pagehaul::test
