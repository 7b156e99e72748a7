#include "support/headless_window_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pagehaul {
namespace {

// Waits for a condition the timer thread makes true; the long limit only keeps a
// broken port from hanging the suite.
template <typename Pred>
bool eventually(std::mutex& m, std::condition_variable& cv, Pred pred) {
  std::unique_lock<std::mutex> lock(m);
  return cv.wait_for(lock, std::chrono::seconds(30), pred);
}

TEST(HeadlessWindowPort, TimersTickOnTheirOwnThreadUntilKilled) {
  std::mutex m;
  std::condition_variable cv;
  int ticks_1 = 0;
  int ticks_2 = 0;
  std::thread::id tick_thread;
  HeadlessWindowPort port;  // destroyed first: its timer thread ends before the state above
  port.set_timer_handler([&](TimerId id) {
    std::lock_guard<std::mutex> lock(m);
    tick_thread = std::this_thread::get_id();
    (id == TimerId::kList ? ticks_1 : ticks_2)++;
    // A handler may kill its own timer, as the list run's handler does.
    if (id == TimerId::kRepeat && ticks_2 == 2) port.kill_timer(TimerId::kRepeat);
    cv.notify_all();
  });
  port.start_timer(TimerId::kList, 5);
  port.start_timer(TimerId::kRepeat, 1);
  EXPECT_EQ(port.timer_period(TimerId::kList), 5);
  ASSERT_TRUE(eventually(m, cv, [&] { return ticks_1 >= 3 && ticks_2 >= 2; }));
  EXPECT_NE(tick_thread, std::this_thread::get_id());
  EXPECT_EQ(port.timer_period(TimerId::kRepeat), 0);

  port.kill_timer(TimerId::kList);
  int after_kill;
  {
    std::lock_guard<std::mutex> lock(m);
    after_kill = ticks_1;
  }
  // Restarting counts as a new start; killing again stops it for good.
  port.start_timer(TimerId::kList, 1);
  ASSERT_TRUE(eventually(m, cv, [&] { return ticks_1 > after_kill; }));
  EXPECT_EQ(port.timer_starts(TimerId::kList), 2);
  port.kill_timer(TimerId::kList);
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(ticks_2, 2);
}

TEST(HeadlessWindowPort, QuestionsAndRecords) {
  HeadlessWindowPort port;
  EXPECT_TRUE(port.ask_yes_no("q1"));  // Yes unless told otherwise
  port.set_yes_no_answer(false);
  EXPECT_FALSE(port.ask_yes_no("q2"));
  port.set_ask_callback([](const std::string& q) { return q == "q3"; });
  EXPECT_TRUE(port.ask_yes_no("q3"));
  EXPECT_FALSE(port.ask_yes_no("q4"));
  EXPECT_EQ(port.questions(), (std::vector<std::string>{"q1", "q2", "q3", "q4"}));

  std::vector<std::string> printed;
  port.set_log_callback(
      [&](int channel, const std::string& text) { printed.push_back(std::to_string(channel) + text); });
  port.append_log(0, "a\n");
  port.append_log(5, "b\n");
  port.set_log_text(0, "点击“开始”");
  EXPECT_EQ(port.pane_text(0), "点击“开始”");
  EXPECT_EQ(port.pane_text(1), "b\n");
  EXPECT_EQ(printed, (std::vector<std::string>{"0a\n", "1b\n"}));

  port.power_off();
  port.open_with_default_handler("/save/穗禾网站保存");
  EXPECT_EQ(port.power_off_calls(), 1);
  EXPECT_EQ(port.opened_targets(), std::vector<std::string>{"/save/穗禾网站保存"});

  EXPECT_TRUE(port.floating_visible());
  port.toggle_floating_window();
  EXPECT_FALSE(port.floating_visible());
  EXPECT_FALSE(port.menu_check(CommandId::kToggleFloating));
  port.set_status_text(1, "s");
  port.set_status_text(9, "ignored");
  EXPECT_EQ(port.status_text(1), "s");
  EXPECT_EQ(port.status_text(9), "");
}

// A long crawl logs about 3 kB a page: what the port keeps stays bounded, and
// the latest lines are the ones kept.
TEST(HeadlessWindowPort, KeepsABoundedTailOfEachPane) {
  HeadlessWindowPort port;
  const std::string filler(3300, 'x');
  constexpr int kLines = 20'000;
  for (int i = 0; i < kLines; ++i) port.append_log(i % 2, "line " + std::to_string(i) + " " + filler + "\n");
  for (int channel = 0; channel < 2; ++channel) {
    const std::string pane = port.pane_text(channel);
    const std::vector<std::string> lines = port.appended_lines(channel);
    EXPECT_LE(pane.size(), HeadlessWindowPort::kPaneTailBytes);
    EXPECT_LE(lines.size(), HeadlessWindowPort::kLineTail);
    const std::string last = "line " + std::to_string(kLines - 2 + channel) + " ";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(last, 0), 0u);
    EXPECT_EQ(pane.rfind("line ", 0), 0u) << "the pane is cut at a line start";
    EXPECT_NE(pane.find(last), std::string::npos);
  }
}

}  // namespace
}  // namespace pagehaul
