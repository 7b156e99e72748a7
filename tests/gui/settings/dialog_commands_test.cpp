// The four dialog commands of the main window, with the session controller behind
// them: what a confirmed or cancelled list dialog leaves for the list runs.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <thread>

#include "app/window_wiring.h"
#include "control/context.h"
#include "control/session_controller.h"
#include "gui/dialog_fixture.h"
#include "gui/dialog_test_support.h"
#include "mainwindow/command_ids.h"
#include "mainwindow/gui_window_port.h"
#include "mainwindow/main_menu.h"
#include "mainwindow/pagehaul_dlg.h"
#include "settings/dialog_commands.h"
#include "settings/dialog_support.h"
#include "settings/filter_dlg.h"
#include "settings/list_dlg.h"
#include "settings/list_edit/super_list_ctrl.h"
#include "settings/setting_dlg.h"
#include "support/headless_window_port.h"
#include "support/session_harness.h"
#include "support/temp_dir.h"
#include "ui/true_color_toolbar.h"

namespace pagehaul {
namespace {

using test::ModalAnswers;

// Here run_dialog_command() is tried against a Context in a temporary folder, a SessionController
// and a HeadlessWindowPort whose timers and pane texts can be read back. A list dialog blocks the
// command until it closes, so ModalAnswers gets its actions beforehand and runs them on the open
// dialog. The outcome is then read from the queue file, ctx_.timed_run and the port.
// quick_timings() puts after_list_dialog at zero and keeps the other defaults. The last test uses
// the real main window and its port instead.
Timings quick_timings() {
  Timings t;
  t.after_list_dialog = std::chrono::milliseconds(0);
  return t;
}

// Fills the list dialog that is open and confirms it.
ModalAnswers::Action confirm_list(std::vector<QString> addresses, const char* repeat = "1", const char* minutes = "1") {
  // The action runs later, inside the modal dialog, when confirm_list() has returned, so it holds
  // copies. repeat and minutes are copied as pointers and need text that lives on, such as
  // literals.
  return [addresses, repeat, minutes](QWidget* w) {
    auto* dlg = qobject_cast<CListDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    dlg->list()->setRowCount(0);
    for (const QString& a : addresses) dlg->list()->append_row(dlg->list()->rowCount() + 1, a);
    if (dlg->mode() == ListDialogMode::kTimed) {
      control<QLineEdit>(dlg, CListDlg::kRepeatCount)->setText(repeat);
      control<QLineEdit>(dlg, CListDlg::kMinutes)->setText(minutes);
    }
    dlg->accept();
  };
}

class DialogCommandsTest : public ::testing::Test {
 protected:
  DialogCommandsTest() : ctx_(test::sandbox_paths(dir_.path()), quick_timings()), controller_(ctx_, port_) {
    controller_.add_observer(view_);
  }

  std::string queue() { return test::read_file(ctx_.paths.queue_file); }

  // The order matters: ctx_ is built from dir_, view_ from port_, and controller_ from ctx_ and
  // port_. Destruction runs backwards, so controller_ goes first, while its observer view_ is
  // still there.
  test::TempDir dir_;
  Context ctx_;
  HeadlessWindowPort port_;
  test::HeadlessSessionView view_{port_};
  SessionController controller_;
};

TEST_F(DialogCommandsTest, OnlyTheFourCommandsAreTaken) {
  // Going by the dialogs they open in the last test, these are batch, timed, filter and settings,
  // in this order.
  for (int number : {1024, 40023, 40024, 65531})
    EXPECT_TRUE(is_dialog_command(static_cast<ids::Command>(number))) << number;
  EXPECT_FALSE(is_dialog_command(ids::Command::kStart));
  EXPECT_FALSE(run_dialog_command(ids::Command::kStart, ctx_, &controller_, nullptr));
}

TEST_F(DialogCommandsTest, ConfirmedTimedListArmsTheFirstTick) {
  ModalAnswers answers({confirm_list({"http://a.com/x"}, "3", "2")});
  EXPECT_TRUE(run_dialog_command(ids::Command::kTimed, ctx_, &controller_, nullptr));
  EXPECT_EQ(answers.answered(), 1u);
  EXPECT_EQ(queue(), std::string("1\x07"
                                 "http://a.com/x\x03"));
  EXPECT_EQ(ctx_.timed_run.repeat_count, 3);
  // The field is in minutes and the schedule in seconds: 2 * 60 = 120.
  EXPECT_EQ(ctx_.timed_run.repeat_interval, 120);
  EXPECT_EQ(ctx_.timed_run.start_immediately, 1);
  EXPECT_EQ(port_.timer_period(TimerId::kList), 500);
}

TEST_F(DialogCommandsTest, CancelledTimedListEndsTheRunningSchedule) {
  // Sets up a schedule under way by hand: a stored list, a count of 4 and both timers on.
  // Cancelling must reset the count and the timers but not the file.
  test::write_file(ctx_.paths.queue_file, "1\x07http://a.com/x\x03");
  ctx_.timed_run.repeat_count = 4;
  port_.start_timer(TimerId::kList, 3'600'000);
  port_.start_timer(TimerId::kRepeat, 3'600'000);
  ModalAnswers answers({ModalAnswers::dismiss()});
  run_dialog_command(ids::Command::kTimed, ctx_, &controller_, nullptr);
  EXPECT_EQ(answers.answered(), 1u);
  EXPECT_EQ(port_.timer_period(TimerId::kList), 0);
  EXPECT_EQ(port_.timer_period(TimerId::kRepeat), 0);
  EXPECT_EQ(ctx_.timed_run.repeat_count, -2);
  EXPECT_EQ(queue(), "1\x07http://a.com/x\x03") << "the list stays on disk";
}

TEST_F(DialogCommandsTest, ListCommandsWaitWhileASessionRuns) {
  ctx_.session.running = true;
  // Nothing should open; the queued dismiss would close a dialog that did, so a failure shows in
  // the count and does not hang the test.
  ModalAnswers answers({ModalAnswers::dismiss()});
  run_dialog_command(ids::Command::kBatch, ctx_, &controller_, nullptr);
  run_dialog_command(ids::Command::kTimed, ctx_, &controller_, nullptr);
  EXPECT_EQ(answers.answered(), 0u) << "no dialog opened";
  ctx_.session.running = false;
  run_dialog_command(ids::Command::kBatch, ctx_, nullptr, nullptr);
  EXPECT_EQ(answers.answered(), 0u) << "no controller, no list run";
}

// A confirmed batch list is worked off at once; its one address is refused by
// the blocked list, so the run ends without touching the network.
TEST_F(DialogCommandsTest, ConfirmedBatchListRunsThroughTheController) {
  // The leading 1 turns the list on and the 0 leaves ignore-case off. "blocked" occurs in the
  // address's host, so the address is refused.
  test::write_file(ctx_.paths.blocked_list_file, "10blocked\x03");
  ModalAnswers answers({confirm_list({"http://blocked.example/a"})});
  run_dialog_command(ids::Command::kBatch, ctx_, &controller_, nullptr);
  EXPECT_EQ(answers.answered(), 1u);
  const auto filtered = [this] {
    return port_.pane_text(0).find("网址“http://blocked.example/a”被过滤") != std::string::npos;
  };
  // The text may come some time after the command returns, so this looks every 10 ms and gives up
  // after 500 * 10 ms = 5 s.
  for (int i = 0; i < 500 && !filtered(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(filtered()) << port_.pane_text(0);
  controller_.shutdown();
}

// The main window opens the four dialogs itself, from its menu and its toolbar,
// as modal children of its own.
class MainWindowDialogs : public test::DialogFixture {};

TEST_F(MainWindowDialogs, MenuAndToolbarOpenTheDialogs) {
  SessionController controller(context, dialog->port());
  connect_main_window(context, controller, *dialog);
  std::vector<std::string> opened;
  // Each dialog is recorded and then rejected: that ends its modal loop so the next trigger can
  // run, and no list is confirmed.
  const ModalAnswers::Action note = [this, &opened](QWidget* w) {
    EXPECT_EQ(w->parentWidget(), dialog.get());
    if (qobject_cast<CSettingDlg*>(w)) {
      opened.push_back("settings");
    } else if (qobject_cast<CFilterDlg*>(w)) {
      opened.push_back("filter");
    } else if (auto* list = qobject_cast<CListDlg*>(w)) {
      opened.push_back(list->mode() == ListDialogMode::kTimed ? "timed" : "batch");
    } else {
      opened.push_back("other");
    }
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  };
  ModalAnswers answers({note, note, note, note, note, note});
  for (int number : {65531, 40024, 1024, 40023})
    find_command(dialog->main_menu(), static_cast<ids::Command>(number))->trigger();
  // The toolbar buttons are found by object name, which is the command number in decimal.
  for (const char* id : {"1024", "40023"}) dialog->toolbar()->findChild<QToolButton*>(id)->click();
  EXPECT_EQ(opened, (std::vector<std::string>{"settings", "filter", "batch", "timed", "batch", "timed"}));
  EXPECT_TRUE(sunk.empty()) << "none of them reaches the download control's commands";
  dialog.reset();  // before the controller it stops
}

}  // namespace
}  // namespace pagehaul
