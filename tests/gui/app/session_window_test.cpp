// The real main window driving real sessions: the window's commands reach the
// session controller, the controller's calls come back through the window port.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>

#include "app/window_wiring.h"
#include "control/context.h"
#include "control/download_queue.h"
#include "control/session_controller.h"
#include "gui/dialog_test_support.h"
#include "gui/gui_wait.h"
#include "mainwindow/command_ids.h"
#include "mainwindow/gui_window_port.h"
#include "mainwindow/main_texts.h"
#include "mainwindow/pagehaul_dlg.h"
#include "mainwindow/status_bar.h"
#include "settings/settings_form.h"
#include "settings/settings_store.h"
#include "support/session_harness.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "ui/super_button.h"

namespace pagehaul {
namespace {

using test::ModalAnswers;
using test::wait_until;

// Clicks the message box button that carries the text.
ModalAnswers::Action press_text(const char* text) {
  // Texts are compared whole, so a box without that exact button gets no click. The search returns
  // at the first match, because the click may close the box and delete the buttons still in the
  // list.
  return [text](QWidget* w) {
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
      if (b->text() == QString::fromUtf8(text)) return b->click();
  };
}

// Keeps one Context in a temporary directory while windows come and go, so a test can close the
// window and open another on the same state, as a restart does.
class SessionWindow : public ::testing::Test {
 protected:
  // Settings are stored before a window exists. The save root points into the temporary directory,
  // so downloads stay out of the user's own folders.
  SessionWindow() {
    std::filesystem::create_directories(dir.path() / "save");
    SettingsForm form;
    form.save_root = (dir.path() / "save").string();
    SettingsRecord record = default_settings_record();
    store_form(form, record);
    save_settings(context, record);
  }
  // A test may have closed the window already; a second close only resets empty pointers.
  ~SessionWindow() override { close_window(); }

  // The order matters: the controller needs the dialog's port, and both must be connected before
  // OnInitDialog runs. To open again, call close_window first, or the old controller outlives the
  // dialog whose port it was given.
  void open_window() {
    dialog = std::make_unique<CPagehaulDlg>(
        context, [] {}, [](const QUrl&) {});
    controller = std::make_unique<SessionController>(context, dialog->port());
    connect_main_window(context, *controller, *dialog);
    connect_session_hooks(context, *controller, *dialog);
    dialog->OnInitDialog();
    dialog->show();
  }
  // The dialog goes first because its shutdown still calls the controller.
  void close_window() {
    dialog.reset();  // stops the engine through the controller, saves config.ini
    controller.reset();
  }

  // Finds a child by the object name made from its id. The result is null when the name or the
  // type T does not match, and callers use it unchecked, so T must fit the real widget.
  template <class T>
  T* control(ids::Control id) const {
    return dialog->findChild<T*>(ids::object_name(id));
  }
  // Tests read the session's state from this text: 停止 while one runs, 开始 once it has ended.
  QString start_text() const { return control<QAbstractButton>(ids::Control::kStartButton)->text(); }

  // Members are destroyed in reverse order, so the directory outlasts the context, the controller
  // and the dialog that work in it.
  test::TempDir dir;
  Context context{test::sandbox_paths(dir.path()), test::fast_timings()};
  std::unique_ptr<SessionController> controller;
  std::unique_ptr<CPagehaulDlg> dialog;
};

TEST_F(SessionWindow, FirstStartWithoutConfigIni) {
  open_window();
  EXPECT_EQ(dialog->size(), QSize(868, 652));
  for (ids::Control id : ids::kKindBoxes) EXPECT_TRUE(control<QCheckBox>(id)->isChecked()) << ids::number(id);
  EXPECT_TRUE(control<QAbstractButton>(ids::Control::kSelectAll)->isChecked());
  EXPECT_EQ(control<QComboBox>(ids::Control::kDepthBox)->currentIndex(), 0);
  EXPECT_EQ(context.window_state.byte(WindowStateRecord::kSkinIndex), 9);
}

TEST_F(SessionWindow, StartButtonShowsStopWhileASessionRuns) {
  test::TestServer server;
  // The server holds this reply back until release(), which keeps the session running long enough
  // to see the button change.
  server.serve_stall("/slow.html", "<p>slow", "</p>", "text/html");
  open_window();
  control<QComboBox>(ids::Control::kAddressBox)->setEditText(QString::fromStdString(server.url("/slow.html")));
  QTest::mouseClick(control<QAbstractButton>(ids::Control::kStartButton), Qt::LeftButton);
  // Checked without waiting: the button must already have changed when the click returns.
  EXPECT_EQ(start_text(), QStringLiteral("停止"));
  // The engine logs through the GUI thread: keep serving its events while waiting.
  ASSERT_TRUE(wait_until([&] { return server.request_count("/slow.html") == 1; }));
  server.release();
  ASSERT_TRUE(wait_until([&] { return start_text() == QStringLiteral("开始"); }));
  const QString log = control<QPlainTextEdit>(ids::Control::kDownloadLog)->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("全部下载完成！共下载了1个网页"))) << log.toStdString();
  EXPECT_TRUE(control<QPlainTextEdit>(ids::Control::kSaveLog)->toPlainText().contains(QStringLiteral("保存到：")));
  // The address is in the history, offered by the address box.
  const QString address = QString::fromStdString(server.url("/slow.html"));
  // findText gives -1 for a missing entry, so any index from 0 up means the address was found.
  EXPECT_GE(control<QComboBox>(ids::Control::kAddressBox)->findText(address), 0);
}

// While a session runs the status bar follows its progress events; 停止 ends it
// with a summary that says it was stopped, never 全部下载完成.
TEST_F(SessionWindow, TheStatusBarFollowsTheSessionAndStopSaysSo) {
  test::TestServer server;
  server.serve("/p/index.html", "<a href=\"a.html\">a</a><img src=\"x.gif\">");
  server.serve("/p/x.gif", "GIF89a", "image/gif");
  server.serve_stall("/p/a.html", "<p>a", "</p>", "text/html");
  open_window();
  // Depth index 1 lets the crawl follow the link from index.html to a.html, the page that stalls.
  control<QComboBox>(ids::Control::kDepthBox)->setCurrentIndex(1);
  control<QComboBox>(ids::Control::kAddressBox)->setEditText(QString::fromStdString(server.url("/p/index.html")));
  QTest::mouseClick(control<QAbstractButton>(ids::Control::kStartButton), Qt::LeftButton);
  ASSERT_TRUE(wait_until([&] { return server.request_count("/p/a.html") == 1; }));
  // The start page and its picture are saved; a.html is held by the server.
  ASSERT_TRUE(wait_until([&] { return dialog->status_bar()->text(1).contains(QStringLiteral("网页：已下载1个")); }))
      << dialog->status_bar()->text(1).toStdString();
  // Stop is pressed while a.html is still held. Released first, the crawl could finish by itself
  // and log the very summary this test rules out.
  QTest::mouseClick(control<QAbstractButton>(ids::Control::kStartButton), Qt::LeftButton);  // 停止
  server.release();
  ASSERT_TRUE(wait_until([&] { return start_text() == QStringLiteral("开始"); }));
  const QString log = control<QPlainTextEdit>(ids::Control::kDownloadLog)->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("下载已停止！"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("全部下载完成"))) << log.toStdString();
}

TEST_F(SessionWindow, SkinAndBoxesPersistThroughConfigIni) {
  open_window();
  // Each value differs from what a first start shows (skin 9, all boxes on, depth index 0), so
  // falling back to the defaults would fail the checks below.
  dialog->run_command(ids::skin_command(2));
  control<QCheckBox>(ids::kKindBoxes[3])->click();  // 音乐 off
  control<QComboBox>(ids::Control::kDepthBox)->setCurrentIndex(10);
  close_window();

  open_window();
  EXPECT_EQ(context.window_state.byte(WindowStateRecord::kSkinIndex), 2);
  EXPECT_FALSE(control<QCheckBox>(ids::kKindBoxes[3])->isChecked());
  // One kind box switched off is enough to clear the select-all box.
  EXPECT_FALSE(control<QAbstractButton>(ids::Control::kSelectAll)->isChecked());
  EXPECT_EQ(control<QComboBox>(ids::Control::kDepthBox)->currentIndex(), 10);
}

TEST_F(SessionWindow, ClosingWhileWorkersAreBlockedNeitherHangsNorLeavesThreads) {
  test::TestServer server;
  std::string page;
  for (int i = 0; i < 7; ++i) page += "<img src=\"s" + std::to_string(i) + ".jpg\">";
  server.serve("/busy.html", page);
  for (int i = 0; i < 7; ++i) server.serve_stall("/s" + std::to_string(i) + ".jpg", "\xff\xd8", "", "image/jpeg");
  open_window();
  control<QComboBox>(ids::Control::kAddressBox)->setEditText(QString::fromStdString(server.url("/busy.html")));
  dialog->run_command(ids::Command::kStart);
  // No picture is answered, so once s0 to s6 have each been requested, seven downloads are blocked
  // at the same time.
  for (int i = 0; i < 7; ++i)
    ASSERT_TRUE(wait_until([&] { return server.request_count("/s" + std::to_string(i) + ".jpg") == 1; }));
  // The replies are deliberately not released: closing has to end the blocked workers without the
  // server's help.
  close_window();
  EXPECT_EQ(context.threads.live_count(), 0u);
}

// A crawl whose first link stalls: the session runs, with links waiting in the queue.
class QuitWhileRunning : public SessionWindow {
 protected:
  void SetUp() override {
    server.serve("/index.html", "<a href='a.html'>a</a> <a href='b.html'>b</a> <a href='c.html'>c</a>");
    server.serve_stall("/a.html", "<p>a", "</p>", "text/html");
    server.serve("/b.html", "<p>b</p>");
    server.serve("/c.html", "<p>c</p>");
    open_window();
    control<QComboBox>(ids::Control::kAddressBox)->setEditText(QString::fromStdString(server.url("/index.html")));
    control<QComboBox>(ids::Control::kDepthBox)->setCurrentIndex(1);
    dialog->run_command(ids::Command::kStart);
    // A request for a.html shows that index.html has been read and its links found. A fatal
    // failure here makes gtest skip the test body.
    ASSERT_TRUE(wait_until([&] { return server.request_count("/a.html") == 1; }));
    ASSERT_TRUE(controller->running());
  }
  // The answer is set up before quit() runs, since the question is modal and would otherwise wait
  // for a user. Exactly one question is expected for each attempt.
  void quit_and_answer(ModalAnswers::Action answer, const std::function<void()>& quit) {
    ModalAnswers answers({std::move(answer)});
    quit();
    ASSERT_EQ(answers.texts().size(), 1u);
    EXPECT_EQ(answers.texts().front(), texts::kAskQuitWhileDownloading);
  }

  // As a member of the derived class, the server is destroyed before ~SessionWindow closes the
  // window. A test that leaves a session running therefore shuts it down with the server gone.
  test::TestServer server;
};

TEST_F(QuitWhileRunning, EscapeLeavesTheWindowOpenAndNoKeepsTheSession) {
  // The value -1 is neither Rejected (0) nor Accepted (1), so any path that finishes the dialog
  // shows up in result().
  dialog->setResult(-1);
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), -1);

  // The close box, the menu's and the tray's "退出" all ask; 否 changes nothing.
  const std::function<void()> quits[] = {
      [&] { dialog->close(); },
      [&] { dialog->run_command(ids::Command::kExit); },
      [&] { dialog->run_command(ids::Command::kOk); },
  };
  // After 否 the session is unchanged, so all three ways of quitting can be tried on the same
  // crawl.
  for (const auto& quit : quits) {
    quit_and_answer(ModalAnswers::press(QMessageBox::No), quit);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), -1);
    EXPECT_TRUE(controller->running());
    EXPECT_EQ(start_text(), QStringLiteral("停止"));
  }
  server.release();
}

TEST_F(QuitWhileRunning, YesStopsSoftlyThenQuitsAndTheNextStartOffersTheRest) {
  dialog->setResult(-1);
  quit_and_answer(ModalAnswers::press(QMessageBox::Yes), [&] { dialog->close(); });
  EXPECT_TRUE(dialog->quitting());
  // The window waits for the page under way, as 停止 does.
  EXPECT_TRUE(dialog->isVisible());
  server.release();
  ASSERT_TRUE(wait_until([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(controller->running());
  close_window();
  context.crawl.reset();  // as a new run of the program begins
  // What was still waiting stays in the queue file, as after a kill.
  ASSERT_TRUE(queue_exists(context));
  const std::vector<std::string> waiting = queue_peek(context, 10);
  // The queue keeps the order of the links. a.html is missing because it was already being
  // downloaded when the stop came.
  EXPECT_EQ(waiting, (std::vector<std::string>{server.url("/b.html"), server.url("/c.html")}));

  // The next start names it; 继续 downloads the waiting pages.
  open_window();
  // Counted before the offer, so that only a request made by the resumed crawl satisfies the wait
  // below. An idle controller alone would prove nothing, as it is also idle before the crawl
  // starts.
  const int b_before = server.request_count("/b.html");
  {
    ModalAnswers answers({press_text(texts::kButtonContinue)});
    dialog->offer_pending_crawl();
    ASSERT_EQ(answers.texts().size(), 1u);
    // The two addresses are b.html and c.html, the ones seen in the queue above.
    EXPECT_NE(answers.texts().front().find("还有2个网址"), std::string::npos) << answers.texts().front();
  }
  ASSERT_TRUE(wait_until([&] { return server.request_count("/b.html") > b_before && !controller->running(); }));
  EXPECT_GT(server.request_count("/c.html"), 0);
  close_window();

  // Nothing waits any more: nothing is offered.
  context.crawl.reset();
  open_window();
  // An answer stands ready although no question is expected: a box that did appear would be closed
  // and counted instead of blocking the test.
  ModalAnswers none({press_text(texts::kButtonDiscard)});
  dialog->offer_pending_crawl();
  EXPECT_EQ(none.answered(), 0u);
}

TEST_F(QuitWhileRunning, DiscardDropsTheWaitingAddresses) {
  quit_and_answer(ModalAnswers::press(QMessageBox::Yes), [&] { dialog->run_command(ids::Command::kOk); });
  server.release();
  ASSERT_TRUE(wait_until([&] { return !dialog->isVisible(); }));
  // Leaving through kOk gives Accepted, while the close box in the test above gives Rejected.
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  close_window();
  context.crawl.reset();
  // Makes sure there is something to discard; with an empty queue the checks below would prove
  // little.
  ASSERT_FALSE(queue_peek(context, 10).empty());

  open_window();
  ModalAnswers answers({press_text(texts::kButtonDiscard)});
  dialog->offer_pending_crawl();
  EXPECT_EQ(answers.answered(), 1u);
  // Discarding removes the queue itself, not just its entries, and starts no session.
  EXPECT_FALSE(queue_exists(context));
  EXPECT_FALSE(controller->running());
}

}  // namespace
}  // namespace pagehaul
