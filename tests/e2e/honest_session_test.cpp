// Sessions that stop when told, keep to their own data folder, write nothing
// through planted links and keep the user's password out of every trace: the
// session controller as both front ends drive it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include <filesystem>
#include <string>
#include <vector>

#include "base/format.h"
#include "control/download_queue.h"
#include "control/session_controller.h"
#include "engine/auto_reset_event.h"
#include "support/headless_window_port.h"
#include "support/session_harness.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::SessionHarness;
using test::TempDir;
using test::TestServer;

// A start page of many same-site links, sent up to its middle and then held
// until release(); every linked page links one level deeper.
void serve_held_link_page(TestServer& server, int links) {
  std::string page = "<html><body>\n";
  for (int i = 0; i < links; ++i) page += "<a href=\"/s/p" + std::to_string(i) + ".html\">p</a>\n";
  page += "</body></html>\n";
  const std::size_t half = page.size() / 2;
  server.serve_stall("/s/index.html", page.substr(0, half), page.substr(half), "text/html");
  for (int i = 0; i < links; ++i)
    server.serve("/s/p" + std::to_string(i) + ".html", "<a href=\"/s/deep" + std::to_string(i) + ".html\">d</a>");
}

int linked_requests(const TestServer& server, int links) {
  int n = 0;
  for (int i = 0; i < links; ++i)
    n += server.request_count("/s/p" + std::to_string(i) + ".html") +
         server.request_count("/s/deep" + std::to_string(i) + ".html");
  return n;
}

// Stop while the start page is still being read: its links are queued after the
// Stop. The desktop's 停止 (command 1023) and its 开始 pressed while running
// (command 1010) go through the same controller.
TEST(HonestSession, StopWhileTheStartPageIsReadFetchesNoFurtherPage) {
  constexpr int kLinks = 300;
  for (const bool start_button : {false, true}) {
    SCOPED_TRACE(start_button ? "开始 while running" : "停止");
    TestServer server;
    serve_held_link_page(server, kLinks);
    SessionHarness h;
    ASSERT_TRUE(h.start(server.url("/s/index.html"), test::kAllKinds, 1));
    ASSERT_TRUE(server.wait_held("/s/index.html"));
    if (start_button)
      h.press_start();
    else
      h.controller().stop();
    server.release();
    ASSERT_TRUE(h.wait_session_end());
    EXPECT_EQ(linked_requests(server, kLinks), 0);
    EXPECT_FALSE(fs::exists(h.ctx().paths.queue_file)) << "the queue came back after Stop";
    EXPECT_FALSE(h.summary().empty());
    EXPECT_TRUE(h.controller().last_outcome().stopped);

    // The next Start crawls as usual again.
    server.serve("/s/again.html", "<a href=\"/s/p0.html\">p</a>");
    ASSERT_TRUE(h.run(server.url("/s/again.html"), test::kAllKinds, 1));
    EXPECT_EQ(server.request_count("/s/p0.html"), 1);
  }
}

// Two sessions on one data folder would share its queue: the second one is
// refused with the folder and the process that holds it, and may start once the
// first has ended.
TEST(HonestSession, ASecondSessionOnTheSameDataFolderIsRefused) {
  TestServer server;
  server.serve_stall("/l/index.html", "<p>first", "</p>", "text/html");
  server.serve("/l/other.html", "<p>other</p>");
  SessionHarness h;
  ASSERT_TRUE(h.start(server.url("/l/index.html")));
  ASSERT_TRUE(server.wait_held("/l/index.html"));

  Context other(h.ctx().paths, test::fast_timings());
  HeadlessWindowPort port;
  SessionController controller(other, port);
  AutoResetEvent ended;
  test::EndSignal end_signal(ended);
  controller.add_observer(end_signal);
  const StartResult refused = controller.start(test::request_for(server.url("/l/other.html")));
  EXPECT_FALSE(controller.running());
  EXPECT_EQ(refused.refusal, Refusal::kDataFolderBusy);
  EXPECT_EQ(refused.message,
            format(kDataFolderBusy, h.ctx().paths.data_folder.c_str(),
                   ("process " + std::to_string(::getpid()) + " (" + program_invocation_short_name + ")").c_str()));
  EXPECT_EQ(server.request_count("/l/other.html"), 0);
  EXPECT_TRUE(fs::exists(h.ctx().paths.queue_file)) << "the first session's queue was cut";

  server.release();
  ASSERT_TRUE(h.wait_session_end());
  EXPECT_TRUE(controller.start(test::request_for(server.url("/l/other.html"))).started());
  ASSERT_TRUE(ended.wait_for(std::chrono::seconds(60)));
  EXPECT_EQ(server.request_count("/l/other.html"), 1);
  controller.shutdown();
}

// Links planted inside the save folders: nothing is written through them; a
// file that would have to go through one counts as failed and the log says why.
TEST(HonestSession, WritesNeverGoThroughPlantedLinks) {
  TestServer server;
  server.serve("/k/index.html", "<img src=\"a.gif\"><p>text</p>");
  server.serve("/k/a.gif", "GIF89a-new", "image/gif");
  const std::string site = test::site_of(server.base_url());
  const std::string link_line_end = "：保存文件夹中的符号链接不被跟随";

  {
    SCOPED_TRACE("a folder link: <site>/picture -> elsewhere");
    SessionHarness h;
    TempDir elsewhere;
    fs::create_directories(h.site_folder(site));
    fs::create_directory_symlink(elsewhere.path(), h.site_folder(site) / "picture");
    ASSERT_TRUE(h.run(server.url("/k/index.html")));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    EXPECT_TRUE(fs::is_symlink(h.site_folder(site) / "picture"));
    EXPECT_EQ(h.summary_counts(), "下载结束！共下载了1个网页，保存了2个文件，有1个文件未能下载。");
    EXPECT_NE(h.log(0).find("picture/1_a.gif" + link_line_end), std::string::npos) << h.log(0);
  }
  {
    SCOPED_TRACE("a file link: 穗禾网站分类/picture/1_a.gif -> a file elsewhere");
    SessionHarness h;
    SettingsForm form;
    form.save_by_kind = true;
    h.store_settings(form);
    TempDir elsewhere;
    test::write_file(elsewhere / "victim", "keep me");
    fs::create_directories(h.kind_folder_root() / "picture");
    fs::create_symlink(elsewhere / "victim", h.kind_folder_root() / "picture" / "1_a.gif");
    ASSERT_TRUE(h.run(server.url("/k/index.html")));
    EXPECT_EQ(read_file(elsewhere / "victim"), "keep me");
    EXPECT_TRUE(fs::is_symlink(h.kind_folder_root() / "picture" / "1_a.gif"));
    // The link's name is taken, like any name the folder holds: the picture gets the next number.
    EXPECT_EQ(read_file(h.kind_folder_root() / "picture" / "2_a.gif"), "GIF89a-new");
    EXPECT_FALSE(fs::is_symlink(h.kind_folder_root() / "picture" / "2_a.gif"));
    EXPECT_EQ(h.summary_counts().find("未能下载"), std::string::npos) << h.summary();
  }
  {
    SCOPED_TRACE("the mode folder itself a link");
    SessionHarness h;
    TempDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), h.save_root() / "穗禾网站保存");
    ASSERT_TRUE(h.run(server.url("/k/index.html")));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    EXPECT_EQ(h.controller().last_outcome().start_pages_failed, 1);
  }
}

// "http://user:secret@host/": the page is fetched, and the user part appears in
// no folder name, log line, record file, history or window state.
TEST(HonestSession, CredentialsInTheAddressLeaveNoTrace) {
  TestServer server;
  server.serve("/c/index.html", "<a href=\"next.html\">n</a><img src=\"a.gif\"><p>text</p>");
  server.serve("/c/next.html", "<p>next</p>");
  server.serve("/c/a.gif", "GIF89a", "image/gif");
  SessionHarness h;
  const std::string base = server.base_url();
  const std::string address = "http://someone:s3cret@" + base.substr(base.find("//") + 2) + "/c/index.html";
  ASSERT_TRUE(h.run(address, test::kAllKinds, 1));
  EXPECT_EQ(server.request_count("/c/next.html"), 1);
  EXPECT_EQ(h.controller().last_outcome().start_pages_failed, 0);

  auto clean = [](const std::string& what, const std::string& text) {
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << what << ": " << text;
    EXPECT_EQ(text.find("someone"), std::string::npos) << what << ": " << text;
  };
  clean("download log", h.log(0));
  clean("save log", h.log(1));
  clean("address box", h.port().address_text());
  for (const std::string& file : h.saved_files()) {
    clean("saved file name", file);
    clean(file, read_file(h.save_root() / file));
  }
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(h.ctx().paths.data_folder, ec))
    clean(entry.path().string(), read_file(entry.path()));
  EXPECT_TRUE(fs::exists(h.site_folder(test::site_of(base)) / "index.html"));
}

}  // namespace
}  // namespace pagehaul
