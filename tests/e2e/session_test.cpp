// Whole sessions through the session controller: crawls level by level,
// screening, the history question, Stop, batch and timed list runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/download_queue.h"
#include "engine/address_naming.h"
#include "engine/save_paths.h"
#include "engine/timings.h"
#include "settings/history.h"
#include "settings/program_paths.h"
#include "support/session_harness.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::SessionHarness;
using test::TestServer;
using test::write_file;

std::string anchor(const std::string& href) { return "<a href=\"" + href + "\">link</a>\n"; }

// index -> a, b (level 1); a -> c (level 2); c -> d (level 3). Every page links home.
void serve_levels(TestServer& server) {
  server.serve("/index.html", anchor("a.html") + anchor("b.html") + anchor("mailto:x@y.z") +
                                  anchor("http://elsewhere.invalid/x.html"));
  server.serve("/a.html", anchor("/index.html") + anchor("c.html") + anchor("b.html"));
  server.serve("/b.html", anchor("/index.html"));
  server.serve("/c.html", anchor("d.html"));
  server.serve("/d.html", "<p>deepest</p>");
}

int summaries(SessionHarness& h) {
  int n = 0;
  for (const auto& line : h.port().appended_lines(0))
    if (line.rfind("全部下载完成", 0) == 0 || line.rfind("下载结束", 0) == 0 || line.rfind("下载已停止", 0) == 0) ++n;
  return n;
}

TEST(Session, CrawlsLevelByLevelToTheChosenDepth) {
  struct Case {
    int depth;
    std::vector<std::string> fetched, not_fetched;
    int pages;
  };
  const Case cases[] = {
      {0, {"/index.html"}, {"/a.html", "/b.html"}, 1},
      {1, {"/index.html", "/a.html", "/b.html"}, {"/c.html"}, 3},
      {2, {"/a.html", "/c.html"}, {"/d.html"}, 4},
      {10, {"/c.html", "/d.html"}, {}, 5},  // "不限"
  };
  for (const auto& c : cases) {
    TestServer server;
    serve_levels(server);
    SessionHarness h;
    ASSERT_TRUE(h.run(server.url("/index.html"), test::kAllKinds, c.depth)) << c.depth;
    for (const auto& path : c.fetched) EXPECT_EQ(server.request_count(path), 1) << c.depth << path;
    for (const auto& path : c.not_fetched) EXPECT_EQ(server.request_count(path), 0) << c.depth << path;
    EXPECT_EQ(server.request_count("/index.html"), 1) << "the start address is never queued again";
    EXPECT_EQ(summaries(h), 1) << "one summary for the whole crawl";
    // Each page is saved with its text.
    EXPECT_EQ(h.summary_counts(), "全部下载完成！共下载了" + std::to_string(c.pages) + "个网页，保存了" +
                                      std::to_string(2 * c.pages) + "个文件。");
    EXPECT_FALSE(h.running()) << c.depth << h.log(0);
    // Every page of the crawl lands in the start site's folder.
    if (c.depth >= 1) {
      EXPECT_TRUE(fs::exists(h.site_folder(test::site_of(server.base_url())) / "a.html"));
    }
  }
}

TEST(Session, QueueFileHoldsLevelMarkersAndEntries) {
  TestServer server;
  serve_levels(server);
  SessionHarness h;
  std::string queue_seen;
  std::mutex seen_mutex;
  // While c.html (level 2) is fetched the queue holds both levels.
  server.serve_handler("/c.html", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(seen_mutex);
    queue_seen = read_file(h.ctx().paths.queue_file);
    res.set_content("<p>c</p>", "text/html");
  });
  ASSERT_TRUE(h.run(server.url("/index.html"), test::kAllKinds, 2));
  std::lock_guard lock(seen_mutex);
  EXPECT_EQ(queue_seen, "1\x07" + server.url("/a.html") + "\x03" + server.url("/b.html") + "\x03" + "2\x07" +
                            server.url("/c.html") + "\x03");
}

TEST(Session, KeywordListsScreenTheAddress) {
  TestServer server;
  server.serve("/ok/page.html", "<p>ok</p>");
  server.serve("/ads/page.html", "<p>ads</p>");
  struct Case {
    const char* blocked;  // filter.kbv bytes, nullptr = none
    const char* allowed;  // allow.kbv bytes, nullptr = none
    const char* path;
    bool starts;
  };
  const Case cases[] = {
      {"10ads\x03", nullptr, "/ads/page.html", false}, {"10ads\x03", nullptr, "/ok/page.html", true},
      {"11ADS\x03", nullptr, "/ads/page.html", false},  // ignore case
      {"10ADS\x03", nullptr, "/ads/page.html", true},  {"00", "10ok/\x03", "/ads/page.html", false},
      {"00", "10ok/\x03", "/ok/page.html", true},
  };
  for (const auto& c : cases) {
    SessionHarness h;
    if (c.blocked) write_file(h.ctx().paths.blocked_list_file, c.blocked);
    if (c.allowed) write_file(h.ctx().paths.allowed_list_file, c.allowed);
    const std::string address = server.url(c.path);
    const int fetched_before = server.request_count(c.path);
    EXPECT_EQ(h.start(address), c.starts) << c.blocked << " " << c.path;
    if (c.starts) {
      EXPECT_TRUE(h.wait_session_end());
      continue;
    }
    EXPECT_EQ(h.port().status_text(1), "网址" + address + "被过滤");
    EXPECT_NE(h.log(0).find("\n网址“" + address + "”被过滤，如要下载，请修改过滤列表。\n"), std::string::npos);
    EXPECT_EQ(server.request_count(c.path), fetched_before);
    EXPECT_TRUE(read_history(h.ctx().paths.history_file, 100).empty()) << "a refused address is not recorded";
  }
}

TEST(Session, HistoryQuestionDecidesARepeatedDownload) {
  TestServer server;
  server.serve("/page.html", "<p>page</p><img src=\"/logo.png\">");
  server.serve("/logo.png", "\x89PNG logo", "image/png");
  SessionHarness h;
  const std::string address = server.url("/page.html");
  ASSERT_TRUE(h.run(address));
  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  const std::vector<std::string> first_copy = h.saved_files();
  // A folder beside the copy, whatever its name, is never the question's business.
  const fs::path beside = h.site_folder(make_site_folder_name(address.substr(7)));
  fs::create_directories(beside);
  write_file(beside / "marker.txt", "kept by the user");

  h.port().set_yes_no_answer(false);
  EXPECT_FALSE(h.start(address)) << "No leaves everything as it was";
  EXPECT_EQ(h.port().questions().back(), kAskRedownload);
  EXPECT_EQ(server.request_count("/page.html"), 1);

  // Yes updates the copy in place: the server's files are written over their
  // earlier copies (this server sends no validators), one copy stays.
  server.serve("/page.html", "<p>page, changed</p><img src=\"/logo.png\">");
  h.port().set_yes_no_answer(true);
  ASSERT_TRUE(h.run(address));
  EXPECT_EQ(server.request_count("/page.html"), 2);
  EXPECT_TRUE(fs::exists(beside / "marker.txt"));
  std::vector<std::string> second_copy = h.saved_files();
  std::erase(second_copy, fs::relative(beside / "marker.txt", h.save_root()).string());
  EXPECT_EQ(second_copy, first_copy) << "the same files, no numbered second copy";
  EXPECT_NE(read_file(site / "page.html").find("page, changed"), std::string::npos);
  EXPECT_NE(h.summary_counts().find("共检查了1个网页，更新了3个文件，0个文件未变，新增了0个文件"), std::string::npos)
      << "the page, its picture and its text: " << h.summary_counts();
  EXPECT_EQ(read_history(h.ctx().paths.history_file, 100), std::vector<std::string>{address});
}

TEST(Session, UnsupportedAddressAndStartWhileRunning) {
  TestServer server;
  server.serve("/index.html", anchor("slow.html"));
  server.serve_stall("/slow.html", "<p>slow", "</p>", "text/html");
  SessionHarness h;
  EXPECT_FALSE(h.start("    "));
  EXPECT_EQ(h.port().pane_text(0), "不支持的网址！");
  EXPECT_FALSE(h.start(std::string("http://a.test/x\x03y")));

  ASSERT_TRUE(h.start(server.url("/index.html"), test::kAllKinds, 1));
  ASSERT_TRUE(server.wait_held("/slow.html"));
  ASSERT_TRUE(h.wait_page_begun(server.url("/slow.html")));
  // A start while a session runs is refused with its reason; the running one goes on.
  EXPECT_EQ(h.controller().start(test::request_for(server.url("/index.html"))).refusal, Refusal::kRunning);
  EXPECT_TRUE(h.running());
  // "开始" while running acts as "停止": the queue goes, the summary follows.
  h.press_start();
  EXPECT_FALSE(fs::exists(h.ctx().paths.queue_file));
  server.release();
  ASSERT_TRUE(h.wait_session_end());
  EXPECT_EQ(summaries(h), 1);
  EXPECT_EQ(h.port().start_button_text(), "开始");
}

TEST(Session, StopInTheMiddleOfACrawlEndsWithTheSummary) {
  // The stop finds the queued page a.html being read (classic timing fetches it
  // when its turn comes; prompt timing's page waits for the lane that asked for
  // it ahead, and the stop ends that lane): that page is finished, no later page
  // is started and the summary follows.
  struct Case {
    TimingMode timing;
    const char* summary;
  };
  for (const Case c : {Case{TimingMode::kClassic, "下载已停止！共下载了2个网页，保存了4个文件。"},
                       Case{TimingMode::kPrompt, "下载已停止！共下载了2个网页，保存了4个文件。"}}) {
    SCOPED_TRACE(c.summary);
    TestServer server;
    server.serve("/index.html", anchor("a.html") + anchor("b.html"));
    server.serve_stall("/a.html", "<p>a", "</p>", "text/html");
    server.serve("/b.html", "<p>b</p>");
    SessionHarness h;
    h.ctx().timing_override = c.timing;
    ASSERT_TRUE(h.start(server.url("/index.html"), test::kAllKinds, 1));
    ASSERT_TRUE(server.wait_held("/a.html"));
    ASSERT_TRUE(h.wait_page_begun(server.url("/a.html")));
    h.controller().stop();
    server.release();
    ASSERT_TRUE(h.wait_session_end());
    // Prompt timing may have asked for b.html ahead; no timing starts or saves it.
    if (c.timing == TimingMode::kClassic) {
      EXPECT_EQ(server.request_count("/b.html"), 0);
    }
    EXPECT_FALSE(fs::exists(h.site_folder(test::site_of(server.base_url())) / "b.html"));
    EXPECT_EQ(h.summary_counts(), c.summary);
    EXPECT_FALSE(fs::exists(h.ctx().paths.queue_file));
  }
}

TEST(Session, BatchListDownloadsEachAddressWithoutFollowingLinks) {
  TestServer server;
  for (const char* p : {"/one.html", "/two.html", "/three.html"}) server.serve(p, anchor("/linked.html"));
  server.serve("/linked.html", "<p>linked</p>");
  SessionHarness h;
  h.port().set_yes_no_answer(false);  // a list run never asks
  const std::vector<std::string> list = {server.url("/one.html"), server.url("/two.html"), server.url("/three.html")};
  ASSERT_TRUE(queue_write_list(h.ctx(), list));
  h.ctx().timed_run.repeat_count = -1;
  h.port().set_kind_boxes(test::kAllKinds);
  h.port().set_depth_index(3);
  h.controller().batch_confirmed();
  ASSERT_TRUE(h.wait_session_end());

  for (const char* p : {"/one.html", "/two.html", "/three.html"}) EXPECT_EQ(server.request_count(p), 1) << p;
  EXPECT_EQ(server.request_count("/linked.html"), 0);
  EXPECT_EQ(summaries(h), 1);
  EXPECT_EQ(h.summary_counts(), "全部下载完成！共下载了3个网页，保存了6个文件。");
  // A finished batch is not resumed at the next start as an endless timed run.
  EXPECT_FALSE(fs::exists(h.ctx().paths.queue_file));
  EXPECT_EQ(h.ctx().timed_run.repeat_count, -2);
  EXPECT_TRUE(h.port().questions().empty());
}

// An entry no address can be made of is passed over; the list goes on.
TEST(Session, QueuedAddressRefusedByTheNormaliserIsPassedOver) {
  TestServer server;
  server.serve("/after.html", "<p>after</p>");
  SessionHarness h;
  write_file(h.ctx().paths.queue_file, std::string("1\x07   \x03") + server.url("/after.html") + "\x03");
  h.ctx().timed_run.repeat_count = -1;
  h.port().set_kind_boxes(test::kAllKinds);
  h.controller().batch_confirmed();
  ASSERT_TRUE(h.wait_session_end());
  EXPECT_EQ(server.request_count("/after.html"), 1);
  EXPECT_EQ(h.summary_counts(), "全部下载完成！共下载了1个网页，保存了2个文件。");
}

TEST(Session, TimedRunRepeatsAndCountsDown) {
  TestServer server;
  server.serve("/timed.html", "<p>timed</p>");
  SessionHarness h;
  std::mutex status_mutex;
  std::vector<std::string> statuses;
  h.port().set_status_callback([&](int part, const std::string& text) {
    std::lock_guard lock(status_mutex);
    statuses.push_back(std::to_string(part) + ":" + text);
  });
  h.port().set_timer_handler([&](TimerId id) { h.controller().on_timer(id); });
  h.controller().timed_prepare();
  ASSERT_TRUE(queue_write_list(h.ctx(), {server.url("/timed.html")}));
  h.port().set_kind_boxes(test::kAllKinds);
  h.ctx().timed_run.repeat_count = 3;
  h.ctx().timed_run.repeat_interval = 5;  // five timed-run seconds of 20 ms each
  h.ctx().timed_run.start_immediately = 1;
  h.controller().timed_confirmed();

  for (int run = 0; run < 3; ++run) ASSERT_TRUE(h.wait_session_end()) << run;
  h.port().kill_timer(TimerId::kList);
  h.port().kill_timer(TimerId::kRepeat);
  EXPECT_EQ(server.request_count("/timed.html"), 3);
  EXPECT_EQ(h.ctx().timed_run.repeat_count, -2);
  EXPECT_FALSE(fs::exists(h.ctx().paths.queue_file)) << "the list goes after the last run";
  std::lock_guard lock(status_mutex);
  const auto seen = [&](const std::string& s) {
    return std::find(statuses.begin(), statuses.end(), s) != statuses.end();
  };
  EXPECT_TRUE(seen("0:定时下载还剩：2次"));
  EXPECT_TRUE(seen("0:定时下载还剩：1次"));
  EXPECT_TRUE(seen("1:下次下载还有：0小时0分钟5秒"));
}

// A program stopped during the last run of a timed list stores "the last run has
// started"; at the next start the list timer runs that last run once more and the
// list then ends, rather than counting on into an unlimited list.
TEST(Session, AnInterruptedLastTimedRunRunsOnceMoreAndEndsTheList) {
  TestServer server;
  server.serve("/last.html", "<p>last</p>");
  SessionHarness h;
  h.port().set_timer_handler([&](TimerId id) { h.controller().on_timer(id); });
  ASSERT_TRUE(queue_write_list(h.ctx(), {server.url("/last.html")}));
  h.port().set_kind_boxes(test::kAllKinds);
  h.ctx().timed_run = TimedRunValues{1, ListSchedule::kLastRunStarted, 5};
  h.controller().timed_confirmed();

  ASSERT_TRUE(h.wait_session_end());
  EXPECT_EQ(server.request_count("/last.html"), 1);
  EXPECT_EQ(h.ctx().timed_run.repeat_count, ListSchedule::kNonePending);
  EXPECT_FALSE(fs::exists(h.ctx().paths.queue_file)) << "the list goes after the last run";
  EXPECT_EQ(h.port().timer_period(TimerId::kList), 0) << "no further run is armed";
}

}  // namespace
}  // namespace pagehaul
