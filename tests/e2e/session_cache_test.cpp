// Files every page of a site shares are fetched once a session, and every page
// still saves what it saved when each fetched its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/session_harness.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::SessionHarness;
using test::TestServer;

TEST(SessionCache, SharedFilesAreFetchedOnceASession) {
  TestServer server;
  const std::string gif = "GIF89a" + std::string(300, 'g');
  const std::string shared =
      "<link rel=stylesheet href=\"/s/site.css\"><script src=\"/s/app.js\"></script>"
      "<img src=\"/img/logo.gif\"><img src=\"/img/gone.gif\">";
  server.serve("/index.html", shared + "<a href=\"/a.html\">a</a><a href=\"/b/b.html\">b</a>");
  server.serve("/a.html", shared + "<p>a</p>");
  server.serve("/b/b.html", "<img src=\"/img/other.gif\">" + shared);
  server.serve("/s/site.css", "body{background:url(bg.png)}", "text/css");
  server.serve("/s/bg.png", "\x89PNG" + std::string(100, 'p'), "image/png");
  server.serve("/s/app.js", "var a = 1;", "application/javascript");
  server.serve("/img/logo.gif", gif, "image/gif");
  server.serve("/img/other.gif", gif + "o", "image/gif");
  server.serve("/img/gone.gif", "no", "text/html", 404);

  SessionHarness h;
  ASSERT_TRUE(h.run(server.url("/index.html"), test::kAllKinds, 1));
  for (const char* path : {"/s/site.css", "/s/bg.png", "/s/app.js", "/img/logo.gif", "/img/gone.gif"})
    EXPECT_EQ(server.request_count(path), 1) << path;
  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  // One address, one file, whichever page names it first or second.
  EXPECT_EQ(read_file(site / "picture" / "1_logo.gif"), gif);
  EXPECT_EQ(read_file(site / "picture" / "3_other.gif"), gif + "o");
  EXPECT_FALSE(fs::exists(site / "picture" / "4_logo.gif"));
  EXPECT_EQ(read_file(site / "css" / "1_site.css"), "body{background:url(3_bg.png)}");
  EXPECT_NE(read_file(site / "b.html").find("src=\"picture/1_logo.gif\""), std::string::npos);
  // Every page's failure is still its own.
  EXPECT_EQ(h.summary_counts(), "下载结束！共下载了3个网页，保存了19个文件，有3个文件未能下载。");
  for (const fs::directory_entry& entry : fs::directory_iterator(h.ctx().paths.data_folder))
    EXPECT_EQ(entry.path().filename().string().find("cache"), std::string::npos)
        << entry.path() << ": the session's cache is gone with it";
}

TEST(SessionCache, QueuedPagesFetchedAheadAreAskedForOnceWithinTheThreadCount) {
  // Every answer takes a while, so the lanes fetching pages ahead and the page's
  // own workers overlap; together they never hold more transfers than the
  // thread count, and no address is asked for twice.
  std::atomic<int> in_flight{0};
  std::atomic<int> most{0};
  auto slow = [&](std::string body, std::string type) {
    return [&, body = std::move(body), type = std::move(type)](const httplib::Request&, httplib::Response& res) {
      const int now = ++in_flight;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      res.set_content(body, type);
      --in_flight;
    };
  };
  const std::string gif = "GIF89a" + std::string(200, 'g');
  for (const int threads : {7, 2}) {
    SCOPED_TRACE(threads);
    TestServer server;
    std::string index;
    std::vector<std::string> paths = {"/index.html", "/shared.gif"};
    for (int p = 0; p < 10; ++p) {
      const std::string page = "/p" + std::to_string(p) + ".html";
      index += "<a href=\"" + page + "\">p</a>";
      std::string body = "<img src=\"/shared.gif\">";
      for (int k = 0; k < 3; ++k) {
        const std::string picture = "/img/" + std::to_string(p) + "_" + std::to_string(k) + ".gif";
        body += "<img src=\"" + picture + "\">";
        server.serve_handler(picture, slow(gif, "image/gif"));
        paths.push_back(picture);
      }
      // One page is larger than a lane holds in memory and names no length: the
      // lane keeps all of it rather than leave the page to ask again.
      if (p == 5)
        server.serve_chunked(page, body + "<p>" + std::string(3u << 20, 'x') + "</p>", 64 * 1024, "text/html");
      else
        server.serve_handler(page, slow(body, "text/html"));
      paths.push_back(page);
    }
    server.serve_handler("/index.html", slow(index, "text/html"));
    server.serve_handler("/shared.gif", slow(gif, "image/gif"));

    // The program's own network time-out: a slow machine (a sanitizer build)
    // must not turn the wait for a lane's large page into a second request.
    Timings timings = test::fast_timings();
    timings.network_timeout_seconds = Timings{}.network_timeout_seconds;
    SessionHarness h(timings);
    SettingsForm form = h.settings();
    form.thread_count = threads;
    h.store_settings(form);
    most = 0;
    ASSERT_TRUE(h.run(server.url("/index.html"), test::kAllKinds, 1));
    EXPECT_EQ(h.summary_counts(), "全部下载完成！共下载了11个网页，保存了62个文件。");
    for (const std::string& path : paths) EXPECT_EQ(server.request_count(path), 1) << path;
    EXPECT_LE(most.load(), threads);
  }
}

}  // namespace
}  // namespace pagehaul
