#include "mainwindow/gui_window_port.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/engine_thread.h"
#include "gui/dialog_fixture.h"
#include "gui/gui_wait.h"
#include "mainwindow/main_menu.h"
#include "mainwindow/session_view.h"
#include "mainwindow/status_bar.h"

namespace pagehaul::test {
namespace {

using Port = DialogFixture;

// Serves the GUI thread's queue until done() holds.
template <class F>
bool serve_until(F done) {
  for (int i = 0; i < 20000 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  }
  return done();
}

TEST_F(Port, CarriesAWorkerThreadsCallsOverToTheGuiThread) {
  GuiWindowPort& port = dialog->port();
  dialog->set_address_text("http://127.0.0.1/page.htm");
  std::atomic<bool> finished{false};
  WindowRect seen_rect;
  std::string seen_address;
  int seen_depth = -1;
  std::thread worker([&] {
    seen_address = port.address_text();
    port.set_depth_index(4);
    seen_depth = port.depth_index();  // queued calls keep their order
    port.append_log(0, "第一行\n");
    port.append_log(1, "保存到：x\n");
    port.set_status_text(1, "计数");
    port.set_start_button_text("停止");
    port.set_main_window_rect(WindowRect{40, 30, 900, 700});
    seen_rect = port.main_window_rect();
    finished = true;
  });
  ASSERT_TRUE(serve_until([&] { return finished.load(); }));
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(seen_address, "http://127.0.0.1/page.htm");
  EXPECT_EQ(seen_depth, 4);
  EXPECT_EQ(seen_rect.left, 40);
  EXPECT_EQ(seen_rect.top, 30);
  EXPECT_EQ(seen_rect.width, 900);
  EXPECT_EQ(seen_rect.height, 700);
  EXPECT_TRUE(control<QPlainTextEdit>(1018)->toPlainText().endsWith(QString::fromUtf8("第一行\n")));
  EXPECT_EQ(control<QPlainTextEdit>(1012)->toPlainText(), QString::fromUtf8("保存到：x\n"));
  EXPECT_EQ(dialog->status_bar()->text(1), QString::fromUtf8("计数"));
  EXPECT_EQ(control<QAbstractButton>(1010)->text(), QString::fromUtf8("停止"));
}

// Plain threads use the port at once, each through its own part of the window,
// while the GUI thread serves its events. Every call must be carried out on the
// GUI thread, in the order each thread made its calls: a thread reads back what
// it wrote, and no log line is lost, doubled or put out of its thread's order.
// Under TSan this is also the check that the port hands data between the
// threads safely.
TEST_F(Port, ServesSeveralThreadsAtOnceWhileTheEventLoopRuns) {
  GuiWindowPort& port = dialog->port();
  constexpr int kRounds = 40;
  std::mutex failures_mutex;
  std::vector<std::string> failures;
  auto fail = [&](const std::string& what) {
    std::lock_guard lock(failures_mutex);
    failures.push_back(what);
  };
  std::atomic<int> ticks{0};
  std::atomic<bool> ticks_on_gui{true};
  std::atomic<int> finished{0};
  std::vector<std::function<void()>> jobs;
  jobs.push_back([&] {  // the depth box
    for (int i = 0; i < kRounds; ++i) {
      port.set_depth_index(i % 11);
      if (const int seen = port.depth_index(); seen != i % 11) fail("depth " + std::to_string(seen));
    }
  });
  jobs.push_back([&] {  // the address box and its list
    for (int i = 0; i < kRounds; ++i) {
      const std::string address = "http://127.0.0.1/p" + std::to_string(i) + ".htm";
      port.set_address_text(address);
      port.set_address_history({address, "http://127.0.0.1/"});
      if (const std::string seen = port.address_text(); seen != address) fail("address " + seen);
    }
  });
  jobs.push_back([&] {  // the kind boxes
    for (int i = 0; i < kRounds; ++i) {
      std::array<bool, 6> ticked{};
      ticked[i % 6] = true;
      port.set_kind_boxes(ticked);
      if (port.kind_boxes() != ticked) fail("kind boxes " + std::to_string(i));
    }
  });
  for (int channel : {0, 1}) {
    jobs.push_back([&, channel] {  // one log pane and one status part each
      for (int i = 0; i < kRounds; ++i) {
        port.append_log(channel, "线程" + std::to_string(channel) + " 第" + std::to_string(i) + "行\n");
        port.set_status_text(channel, "第" + std::to_string(i) + "行");
      }
    });
  }
  jobs.push_back([&] {  // timers, menu check marks and the window's place
    port.set_timer_handler([&](TimerId id) {
      ticks_on_gui = ticks_on_gui && QThread::currentThread() == dialog->thread() && id == TimerId::kRepeat;
      ++ticks;
    });
    for (int i = 0; i < kRounds; ++i) {
      port.start_timer(TimerId::kRepeat, 1);
      port.set_menu_check(CommandId::kAutoOpen, i % 2 == 0);
      port.set_main_window_rect(WindowRect{10 + i, 20, 880, 660});
      if (const WindowRect seen = port.main_window_rect(); seen.left != 10 + i)
        fail("left " + std::to_string(seen.left));
      port.screen_size();
    }
  });
  std::vector<std::thread> threads;
  for (const auto& job : jobs) {
    threads.emplace_back([&job, &finished] {
      job();
      ++finished;
    });
  }
  const bool all_finished = wait_until([&] { return finished.load() == static_cast<int>(jobs.size()); });
  // Threads still waiting for an answer get it once the window goes; join them either way.
  if (!all_finished) dialog.reset();
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(all_finished);
  ASSERT_TRUE(wait_until([&] { return ticks.load() > 0; }));
  port.kill_timer(TimerId::kRepeat);
  QCoreApplication::processEvents();

  {
    std::lock_guard lock(failures_mutex);
    EXPECT_TRUE(failures.empty()) << failures.front();
  }
  EXPECT_TRUE(ticks_on_gui.load());
  for (int channel : {0, 1}) {
    QString lines;
    for (int i = 0; i < kRounds; ++i) lines += QString::fromUtf8("线程%1 第%2行\n").arg(channel).arg(i);
    const QString pane = control<QPlainTextEdit>(channel == 0 ? 1018 : 1012)->toPlainText();
    EXPECT_TRUE(pane.endsWith(lines)) << pane.toStdString();
    EXPECT_EQ(dialog->status_bar()->text(channel), QString::fromUtf8("第%1行").arg(kRounds - 1));
  }
  EXPECT_EQ(control<QComboBox>(1015)->currentIndex(), (kRounds - 1) % 11);
  EXPECT_EQ(control<QComboBox>(1003)->count(), 2);
  EXPECT_EQ(dialog->pos().x(), 10 + kRounds - 1);
  EXPECT_EQ(find_command(dialog->main_menu(), ids::Command::kAutoOpen)->isChecked(), (kRounds - 1) % 2 == 0);
}

// A session's log lines are shown under the log lock: the engine thread that
// holds it never waits for the GUI thread, however busy that thread is (here it
// serves nothing until the logging thread has finished).
TEST_F(Port, LogLinesNeverWaitForTheGuiThread) {
  GuiWindowPort& port = dialog->port();
  SessionView& view = dialog->session_view();
  std::mutex log_lock;
  std::atomic<bool> finished{false};
  std::thread engine([&] {
    for (int i = 0; i < 50; ++i) {
      std::lock_guard lock(log_lock);
      view.on_log_line(i % 2, "行" + std::to_string(i) + "\n");
    }
    view.on_note("网址被过滤");
    finished = true;
  });
  // The GUI thread does not serve its queue while the engine thread logs.
  for (int i = 0; i < 2000 && !finished.load(); ++i) QThread::usleep(1000);
  EXPECT_TRUE(finished.load()) << "a log line waited for the GUI thread";
  engine.join();
  // Then the lines arrive in their order.
  const auto pane = [this] { return control<QPlainTextEdit>(1018)->toPlainText().toStdString(); };
  ASSERT_TRUE(serve_until([&] { return pane().find("行48") != std::string::npos; }));
  EXPECT_LT(pane().find("行0"), pane().find("行2"));
  (void)port;
}

TEST_F(Port, AsksTheYesNoQuestionModallyForTheCallingThread) {
  std::atomic<int> answer{-1};
  std::thread starter([&] { answer = dialog->port().ask_yes_no("重新下载？") ? 1 : 0; });
  // The box runs its own modal loop; a timer of the GUI thread answers it there.
  QString asked;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      asked = box->text();
      box->button(QMessageBox::Yes)->click();
    }
  });
  answerer.start(5);
  ASSERT_TRUE(serve_until([&] { return answer.load() != -1; }));
  starter.join();
  EXPECT_EQ(asked, QString::fromUtf8("重新下载？"));
  EXPECT_EQ(answer.load(), 1);
}

TEST_F(Port, RunsTimersOnTheGuiThreadAndOpensAndPowersOffThroughTheInjectedActions) {
  GuiWindowPort& port = dialog->port();
  std::vector<TimerId> ticks;
  bool on_gui = true;
  std::thread engine([&] {
    port.set_timer_handler([&](TimerId id) {
      on_gui = on_gui && QThread::currentThread() == dialog->thread();
      ticks.push_back(id);
    });
    port.start_timer(TimerId::kRepeat, 1);
    port.open_with_default_handler("/tmp/some folder");
    port.open_with_default_handler("http://127.0.0.1:8080/");
    port.power_off();
  });
  engine.join();
  ASSERT_TRUE(serve_until([&] { return ticks.size() >= 2; }));
  port.kill_timer(TimerId::kRepeat);
  QCoreApplication::processEvents();
  const std::size_t after_kill = ticks.size();
  QTest::qWait(20);
  EXPECT_EQ(ticks.size(), after_kill);
  EXPECT_TRUE(on_gui);
  EXPECT_EQ(ticks.front(), TimerId::kRepeat);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile("/tmp/some folder"));
  EXPECT_EQ(opened[1], QUrl("http://127.0.0.1:8080/"));
  EXPECT_EQ(power_offs, 1);
}

TEST_F(Port, ClosingTheWindowWhileWorkersLogNeverWaitsForThem) {
  GuiWindowPort& port = dialog->port();
  std::atomic<int> lines{0};
  std::vector<ThreadPtr> workers;
  for (int i = 0; i < 4; ++i) {
    workers.push_back(context.threads.start([&port, &lines] {
      while (!current_stop_token().stop_requested()) {
        port.append_log(lines.load() % 2, "下载中\n");
        ++lines;
      }
    }));
  }
  ASSERT_TRUE(serve_until([&] { return lines.load() >= 200; }));
  // One more thread waits for an answer that nobody gives before the window goes.
  std::atomic<int> asked{-1};
  workers.push_back(context.threads.start([&] { asked = port.ask_yes_no("?") ? 1 : 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  QObject::connect(dialog.get(), &CPagehaulDlg::engine_stop_requested, [&] {
    for (const ThreadPtr& t : workers) t->request_stop();
  });
  dialog.reset();  // stops and joins every worker; must not hang

  for (const ThreadPtr& t : workers) EXPECT_TRUE(t->ended());
  EXPECT_EQ(asked.load(), 0);
  EXPECT_EQ(context.threads.live_count(), 0u);
}

}  // namespace
}  // namespace pagehaul::test
