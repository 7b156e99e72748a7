// The session's driver: what a stop ends, what counts as a failed file, what a
// start during the end of a session meets, and how often a slow page is asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "control/session_controller.h"
#include "engine/auto_reset_event.h"
#include "support/session_harness.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::SessionHarness;
using test::TestServer;

std::string anchor(const std::string& href) { return "<a href=\"" + href + "\">link</a>\n"; }

// Every page the lanes may fetch ahead is held by the server, so at the stop
// the thread count's transfers are all under way and none can have begun
// another; whatever is asked for once they are let go was begun after the stop.
TEST(SessionDriver, AStopDuringFetchAheadStartsNoRequestAfterwards) {
  constexpr int kPages = 40;
  TestServer server;
  std::string index;
  for (int i = 0; i < kPages; ++i) {
    const std::string name = "p" + std::to_string(i) + ".html";
    index += anchor(name);
    server.serve_stall("/s/" + name, "<p>page", "</p><img src=\"x" + std::to_string(i) + ".gif\">", "text/html");
    server.serve("/s/x" + std::to_string(i) + ".gif", "GIF89a", "image/gif");
  }
  server.serve("/s/index.html", index);
  SessionHarness h;
  h.ctx().timing_override = TimingMode::kPrompt;
  ASSERT_TRUE(h.start(server.url("/s/index.html"), test::kAllKinds, 1));
  ASSERT_TRUE(server.wait_held("/s/p0.html"));
  h.controller().stop();
  server.release();
  ASSERT_TRUE(h.wait_session_end());
  int later = 0;
  for (int i = 7; i < kPages; ++i) later += server.request_count("/s/p" + std::to_string(i) + ".html");
  EXPECT_EQ(later, 0) << "pages asked for after the stop";
  EXPECT_EQ(h.controller().last_outcome().ending, Ending::kStopped);
  EXPECT_EQ(h.summary().rfind("下载已停止！", 0), 0u) << h.summary();
}

// A file that never ends: the stop gives it its grace, then cancels it, and its
// partial bytes never take the file's name.
TEST(SessionDriver, AStopEndsAnEndlessFileAndLeavesNoPartOfIt) {
  TestServer server;
  server.serve("/e/index.html", "<img src=\"endless.gif\">");
  server.serve_handler("/e/endless.gif", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("image/gif", [](std::size_t offset, httplib::DataSink& sink) {
      const std::string block = offset == 0 ? std::string("GIF89a") + std::string(4090, 'x') : std::string(4096, 'x');
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return sink.write(block.data(), block.size());
    });
  });
  SessionHarness h;
  ASSERT_TRUE(h.start(server.url("/e/index.html")));
  for (int i = 0; i < 1000 && server.request_count("/e/endless.gif") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server.request_count("/e/endless.gif"), 1);
  h.controller().stop();
  // Bounded by the stop's grace and the cancel, not by the file.
  ASSERT_TRUE(h.wait_session_end(std::chrono::seconds(20)));
  const fs::path pictures = h.site_folder(test::site_of(server.base_url())) / "picture";
  EXPECT_FALSE(fs::exists(pictures / "1_endless.gif"));
  EXPECT_EQ(h.controller().last_outcome().ending, Ending::kStopped);
}

// Files that are lost count as failed, whatever lost them: the summary says so
// and the session ends with failures (the command line's exit status 3).
TEST(SessionDriver, CutAndWrongTypePicturesCountAsFailed) {
  TestServer server;
  server.serve("/c/index.html", "<img src=\"cut.png\"><img src=\"login.png\"><img src=\"fine.gif\">");
  server.serve_handler("/c/cut.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100000, "image/png", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;  // the connection drops with most bytes owed
      const std::string head = "\x89PNG\r\n\x1a\n" + std::string(1000, 'p');
      return sink.write(head.data(), head.size());
    });
  });
  server.serve("/c/login.png", "<html><body>please log in</body></html>", "text/html");
  server.serve("/c/fine.gif", "GIF89a", "image/gif");
  SessionHarness h;
  ASSERT_TRUE(h.run(server.url("/c/index.html")));
  const SessionOutcome outcome = h.controller().last_outcome();
  EXPECT_EQ(outcome.files_failed, 2);
  EXPECT_EQ(outcome.ending, Ending::kCompletedWithFailures);
  EXPECT_EQ(h.summary_counts(), "下载结束！共下载了1个网页，保存了3个文件，有2个文件未能下载。");
  const auto failures = h.port().failures();
  ASSERT_EQ(failures.size(), 2u);
}

// A start while the session before runs its tail is refused; the next one,
// after it, begins with counts of its own.
TEST(SessionDriver, AStartDuringTheEndOfASessionSharesNothingWithIt) {
  TestServer server;
  server.serve("/t/a.html", "<p>a</p>");
  server.serve("/t/b.html", "<p>b</p>");
  SessionHarness h;
  AutoResetEvent in_tail;
  AutoResetEvent let_go;
  h.controller().set_tail_hook([&] {
    in_tail.set();
    let_go.wait_for(std::chrono::seconds(60));
  });
  ASSERT_TRUE(h.start(server.url("/t/a.html")));
  ASSERT_TRUE(in_tail.wait_for(std::chrono::seconds(30)));
  EXPECT_TRUE(h.running());
  EXPECT_EQ(h.controller().start(test::request_for(server.url("/t/b.html"))).refusal, Refusal::kRunning);
  let_go.set();
  ASSERT_TRUE(h.wait_session_end());
  EXPECT_EQ(server.request_count("/t/b.html"), 0);
  EXPECT_EQ(h.summary_counts(), "全部下载完成！共下载了1个网页，保存了2个文件。");

  h.controller().set_tail_hook({});
  ASSERT_TRUE(h.run(server.url("/t/b.html")));
  EXPECT_EQ(h.summary_counts(), "全部下载完成！共下载了1个网页，保存了2个文件。");
}

// A page whose body takes longer than the network time-out as a whole, while
// its bytes keep coming, is asked for once: the lane that began it hands it over.
TEST(SessionDriver, ASlowPageIsAskedForOnce) {
  TestServer server;
  server.serve("/w/index.html", anchor("a.html") + anchor("slow.html"));
  server.serve("/w/a.html", "<p>a</p>");
  // 3.2 s in all, a few bytes every 200 ms; the test's network time-out is 2 s.
  server.serve_trickle("/w/slow.html", "<p>" + std::string(60, 's') + "</p>", 4, 200, true, "text/html");
  SessionHarness h;
  h.ctx().timing_override = TimingMode::kPrompt;
  ASSERT_TRUE(h.run(server.url("/w/index.html"), test::kAllKinds, 1));
  EXPECT_EQ(server.request_count("/w/slow.html"), 1);
  EXPECT_TRUE(fs::exists(h.site_folder(test::site_of(server.base_url())) / "slow.html"));
  EXPECT_EQ(h.controller().last_outcome().files_failed, 0);
}

}  // namespace
}  // namespace pagehaul
