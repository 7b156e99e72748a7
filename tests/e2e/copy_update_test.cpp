// A second run of an address brings its copy up to date in place: each saved
// file is asked for only if it changed, an unchanged one stays as it is, a
// changed one is written over under its own name, one the server lost is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "base/format.h"
#include "base/save_tree.h"
#include "control/session_controller.h"
#include "engine/name_book.h"
#include "settings/history.h"
#include "settings/save_layout.h"
#include "support/session_harness.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::SessionHarness;
using test::TestServer;
using test::write_file;

// A site whose files answer conditional requests as a real server does: each
// file has an ETag of its version and a Last-Modified, a request that names
// the current ETag gets 304 without a body. Files can be changed and removed
// while the test runs.
//
// The site owns its server, declared after the files, so the server's threads
// have ended before the files they answer from go.
class Site {
 public:
  TestServer& server() { return server_; }

  // Every call raises the version, even when the body is the same, so the path gets a new ETag and
  // a client holding the old one is sent the body again. A put after remove() brings the path
  // back.
  void put(const std::string& path, std::string body, std::string type = "text/html") {
    // Carried out of the locked block so that the handler is registered without mutex_ held.
    bool fresh = false;
    {
      std::lock_guard lock(mutex_);
      File& file = files_[path];
      // An entry that files_[path] has just made has version 0, which marks a path without a
      // handler. It must be read before the increment below.
      fresh = file.version == 0;
      file.body = std::move(body);
      file.type = std::move(type);
      file.gone = false;
      ++file.version;
    }
    if (fresh)
      server_.serve_handler(path, [this, path](const httplib::Request& req, httplib::Response& res) {
        // Held for the whole answer, so that the ETag, the body and the count belong to one
        // version even if the test calls put() meanwhile.
        std::lock_guard lock(mutex_);
        // Looked up again at each request instead of being captured, which is why one handler per
        // path is enough for all later versions.
        File& file = files_[path];
        if (file.gone) {
          res.status = 404;
          return;
        }
        // The double quotes are part of the tag: version 2 is sent as "v2" with its quotes, and
        // If-None-Match must repeat them to match.
        const std::string etag = "\"v" + std::to_string(file.version) + "\"";
        res.set_header("ETag", etag);
        // The last digit of the version serves as the seconds: version 1 gives 00:00:01, and
        // version 11 gives it again. The repeat does no harm, since the answer is decided by the
        // ETag alone.
        res.set_header("Last-Modified", "Mon, 01 Jan 2024 00:00:0" + std::to_string(file.version % 10) + " GMT");
        // A request without the header yields an empty string here, which cannot equal a quoted
        // tag, so it gets the full body.
        if (req.get_header_value("If-None-Match") == etag) {
          res.status = 304;
          return;
        }
        // Reached only when a body is sent. Answers of 304 and 404 have returned above, so an
        // unchanged count proves that nothing was transferred.
        ++file.bodies;
        res.set_content(file.body, file.type);
      });
  }
  // The entry, its version and its handler stay, so the path answers 404 and still appears in
  // bodies(). Meant for a path that was put before.
  void remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    files_[path].gone = true;
  }
  // How many bodies the server sent, per path.
  std::map<std::string, int> bodies() const {
    std::lock_guard lock(mutex_);
    std::map<std::string, int> out;
    // A path that was put but never fetched is listed with 0, so comparing two of these maps
    // covers the whole site.
    for (const auto& [path, file] : files_) out[path] = file.bodies;
    return out;
  }

 private:
  struct File {
    std::string body;
    std::string type;
    int version = 0;
    int bodies = 0;
    bool gone = false;
  };
  // Mutable because bodies() is const and still has to lock against the server's threads.
  mutable std::mutex mutex_;
  std::map<std::string, File> files_;
  TestServer server_;
};

// Three pages (the start page links two), pictures, a stylesheet naming a
// picture of its own.
void build_fixture(Site& site) {
  // logo.png is named here and again in b.html, so one file is met twice in a crawl; the expected
  // counts below depend on that.
  site.put("/index.html",
           "<html><head><link rel=\"stylesheet\" href=\"/css/site.css\"></head><body>"
           "<img src=\"/img/logo.png\"><a href=\"/a.html\">a</a> <a href=\"/b.html\">b</a></body></html>");
  site.put("/a.html", "<html><body><img src=\"/img/a.png\"><a href=\"/index.html\">home</a></body></html>");
  site.put("/b.html", "<html><body><img src=\"/img/b.png\"><img src=\"/img/logo.png\"></body></html>");
  site.put("/css/site.css", "body { background: url(/img/back.png); }", "text/css");
  // Each body ends in the picture's own path, so no two pictures have the same bytes and a mix-up
  // shows in a comparison.
  for (const char* picture : {"/img/logo.png", "/img/a.png", "/img/b.png", "/img/back.png"})
    site.put(picture, std::string("\x89PNG ") + picture, "image/png");
}

// Every file of the copy and its bytes, but for the records each session adds
// to and the program's own hidden files.
std::map<std::string, std::string> copy_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), folder).string();
    const std::string name = entry.path().filename().string();
    // The two records are left out in any folder, by file name. The prefix is tested on the
    // relative path, so it covers hidden files at the top and whatever lies in a top folder of
    // that prefix.
    if (name == kDownloadRecordFile || name == kSaveRecordFile || relative.rfind(".pagehaul", 0) == 0) continue;
    files[relative] = read_file(entry.path());
  }
  return files;
}

// Finds a number put after the name, as in a_1.html. Pictures carry theirs in front, as in
// 1_logo.png, and do not match; a doubled picture shows in the comparison of the trees instead.
bool has_numbered_copy(const std::map<std::string, std::string>& files) {
  for (const auto& [path, bytes] : files)
    if (path.find("_1.") != std::string::npos) return true;
  return false;
}

// The tests compare this with rfind(text, 0) == 0, that is, as the beginning of the summary, so
// further sentences may follow it.
std::string update_summary(int pages, int updated, int unchanged, int added, int failed) {
  return format(kUpdateSummaryAllDone, pages, updated, unchanged, added, failed);
}

// The start page and the pages it links to, which takes in all three pages of the fixture.
constexpr int kDepth = 1;

TEST(CopyUpdate, ASecondRunWithNoChangeTransfersNoBodyAndLeavesTheCopyAsItWas) {
  Site site;
  TestServer& server = site.server();
  build_fixture(site);
  SessionHarness h;
  // The second run of an address asks whether to download it again; without a yes there would be
  // no update to test.
  h.port().set_yes_no_answer(true);
  const std::string start = server.url("/index.html");
  ASSERT_TRUE(h.run(start, test::kAllKinds, kDepth));
  const fs::path folder = h.site_folder(test::site_of(server.base_url()));
  const auto before = copy_of(folder);
  const auto bodies_before = site.bodies();
  ASSERT_EQ(before.size(), 11u) << "three pages and their texts, four pictures, one stylesheet";
  // The request list and the log keep growing over both runs, so their sizes now mark where the
  // second run begins.
  const std::size_t requests_before = server.requests().size();
  const std::size_t save_log_before = h.log(kSaveLog).size();

  ASSERT_TRUE(h.run(start, test::kAllKinds, kDepth));
  EXPECT_EQ(h.port().questions().back(), kAskRedownload);
  EXPECT_EQ(site.bodies(), bodies_before) << "every file answered 304";
  EXPECT_EQ(h.log(kSaveLog).substr(save_log_before).find("保存到："), std::string::npos)
      << "nothing reads as new, the page texts included";
  // Every file, the pages linked from the unchanged start page included, was asked.
  const auto requests = server.requests();
  std::map<std::string, int> asked;
  for (std::size_t i = requests_before; i < requests.size(); ++i) {
    if (requests[i].path == "/robots.txt") continue;
    ++asked[requests[i].path];
    EXPECT_FALSE(requests[i].header("If-None-Match").empty()) << requests[i].path;
    EXPECT_FALSE(requests[i].header("If-Modified-Since").empty()) << requests[i].path;
  }
  // Walks the site's paths, not the requests: a path that was never asked for reads as 0 and fails
  // too.
  for (const auto& [path, n] : bodies_before) EXPECT_EQ(asked[path], 1) << path << ": asked once, however many name it";
  const auto after = copy_of(folder);
  EXPECT_EQ(after, before) << "the tree is byte for byte the same";
  EXPECT_FALSE(has_numbered_copy(after));
  // Eleven files, and the picture two pages name once more.
  EXPECT_EQ(h.summary_counts().rfind(update_summary(3, 0, 12, 0, 0), 0), 0u) << h.summary_counts();
  EXPECT_NE(h.log(kSaveLog).find("未变，保留："), std::string::npos);
}

TEST(CopyUpdate, OnlyTheChangedPageIsReplacedAndItsNewFilesFetched) {
  Site site;
  TestServer& server = site.server();
  build_fixture(site);
  SessionHarness h;
  h.port().set_yes_no_answer(true);
  const std::string start = server.url("/index.html");
  ASSERT_TRUE(h.run(start, test::kAllKinds, kDepth));
  const fs::path folder = h.site_folder(test::site_of(server.base_url()));
  const auto before = copy_of(folder);
  const auto bodies_before = site.bodies();

  const std::string changed =
      "<html><body><img src=\"/img/a.png\"><img src=\"/img/new.png\"><a href=\"/index.html\">home</a></body></html>";
  // Raises the version from 1 to 2, so the tag kept from the first run no longer matches and the
  // body is sent.
  site.put("/a.html", changed);
  site.put("/img/new.png", "\x89PNG new", "image/png");
  ASSERT_TRUE(h.run(start, test::kAllKinds, kDepth));

  auto bodies = site.bodies();
  EXPECT_EQ(bodies["/a.html"], bodies_before.at("/a.html") + 1);
  EXPECT_EQ(bodies["/img/new.png"], 1);
  for (const auto& [path, n] : bodies_before) {
    if (path != "/a.html") {
      EXPECT_EQ(bodies[path], n) << path << " was unchanged";
    }
  }
  const auto after = copy_of(folder);
  EXPECT_FALSE(has_numbered_copy(after));
  ASSERT_EQ(after.size(), before.size() + 1) << "the new picture, nothing else";
  int differing = 0;
  for (const auto& [path, bytes] : before) {
    ASSERT_TRUE(after.count(path)) << path;
    if (after.at(path) != bytes) {
      ++differing;
      EXPECT_TRUE(path == "a.html" || path == "text/a.txt") << path;
    }
  }
  EXPECT_EQ(differing, 2) << "the page and its text";
  EXPECT_NE(after.at("a.html").find("new.png"), std::string::npos) << "the new page leads to its new picture";
  // A run without changes counts twelve unchanged. Two of those are now updated, which leaves ten,
  // and new.png is the one added.
  EXPECT_EQ(h.summary_counts().rfind(update_summary(3, 2, 10, 1, 0), 0), 0u)
      << "the page and its text; " << h.summary_counts();
  EXPECT_NE(h.log(kSaveLog).find("已更新："), std::string::npos);
}

TEST(CopyUpdate, AFileGoneFromTheServerIsKeptAndReported) {
  Site site;
  TestServer& server = site.server();
  build_fixture(site);
  SessionHarness h;
  h.port().set_yes_no_answer(true);
  const std::string start = server.url("/index.html");
  ASSERT_TRUE(h.run(start, test::kAllKinds, kDepth));
  const fs::path folder = h.site_folder(test::site_of(server.base_url()));
  const auto before = copy_of(folder);

  site.remove("/img/b.png");
  site.remove("/b.html");
  ASSERT_TRUE(h.run(start, test::kAllKinds, kDepth));
  // The records do gain lines about the lost page, but copy_of() leaves them out.
  EXPECT_EQ(copy_of(folder), before) << "nothing is deleted";
  const std::string log = h.log(kDownloadLog);
  EXPECT_NE(log.find("服务器上已没有：" + server.url("/b.html") + "（HTTP 404）"), std::string::npos) << log;
  EXPECT_NE(h.log(kSaveLog).find("服务器上已没有："), std::string::npos);
  EXPECT_NE(read_file(folder / kSaveRecordFile).find("服务器上已没有："), std::string::npos)
      << "the save record says so too";
  // A file gone from the server is counted apart from the failed ones, so failures stay at 0.
  EXPECT_NE(h.summary_counts().find("0个文件未能下载。"), std::string::npos) << h.summary_counts();
  EXPECT_NE(h.summary_counts().find(format(kUpdateGoneSummary, 1)), std::string::npos)
      << "the page is gone; its picture is not asked for: " << h.summary_counts();
}

TEST(CopyUpdate, ADamagedUpdateRecordMeansAnUnconditionalRunThatLosesNothing) {
  Site site;
  TestServer& server = site.server();
  build_fixture(site);
  SessionHarness h;
  h.port().set_yes_no_answer(true);
  const std::string start = server.url("/index.html");
  ASSERT_TRUE(h.run(start, test::kAllKinds, kDepth));
  const fs::path folder = h.site_folder(test::site_of(server.base_url()));
  const auto before = copy_of(folder);
  const auto bodies_before = site.bodies();
  ASSERT_TRUE(fs::exists(folder / kUpdateRecordFile));
  // The length is passed because the text begins with a zero byte; from the pointer alone the
  // string would be empty.
  write_file(folder / kUpdateRecordFile, std::string("\x00\xff garbage\tline\n", 15));

  ASSERT_TRUE(h.run(start, test::kAllKinds, kDepth));
  auto bodies = site.bodies();
  for (const auto& [path, n] : bodies_before) EXPECT_EQ(bodies[path], n + 1) << path << " fetched whole again";
  const auto after = copy_of(folder);
  EXPECT_EQ(after, before) << "written over in place, nothing lost or doubled";
  EXPECT_FALSE(has_numbered_copy(after));
  // The eight files fetched whole count as updated although their bytes are the same. The four
  // unchanged are the three texts and the logo met a second time.
  EXPECT_EQ(h.summary_counts().rfind(update_summary(3, 8, 4, 0, 0), 0), 0u)
      << "the texts come out the same: " << h.summary_counts();

  // The record was written whole again: the run after is conditional.
  ASSERT_TRUE(h.run(start, test::kAllKinds, kDepth));
  // Compared with the counts taken after the second run, not the first: the third run may not add
  // a single body.
  EXPECT_EQ(site.bodies(), bodies);
  EXPECT_EQ(copy_of(folder), before);
}

TEST(CopyUpdate, TheSiteLayoutUpdatesInPlaceToo) {
  Site site;
  TestServer& server = site.server();
  build_fixture(site);
  SessionHarness h;
  h.port().set_yes_no_answer(true);
  // Stored before the first run, so that both runs lay the files out in the same way.
  ASSERT_TRUE(store_save_layout(h.ctx().paths.data_folder, SaveLayout::kSite));
  const std::string start = server.url("/index.html");
  ASSERT_TRUE(h.run(start, test::kAllKinds, kDepth));
  // In this layout the folder is named by host and port, so the name is built here instead of with
  // site_of().
  const fs::path folder = h.site_folder("127.0.0.1:" + std::to_string(server.port()));
  const auto before = copy_of(folder);
  ASSERT_TRUE(before.count("a.html")) << "the site's own tree";
  const auto bodies_before = site.bodies();
  site.put("/img/logo.png", "\x89PNG another logo", "image/png");

  ASSERT_TRUE(h.run(start, test::kAllKinds, kDepth));
  auto bodies = site.bodies();
  for (const auto& [path, n] : bodies_before) EXPECT_EQ(bodies[path], path == "/img/logo.png" ? n + 1 : n) << path;
  auto expected = before;
  // The key is the server's path without its leading slash. Every other file, page texts included,
  // must keep its bytes.
  expected["img/logo.png"] = "\x89PNG another logo";
  EXPECT_EQ(copy_of(folder), expected);
}

}  // namespace
}  // namespace pagehaul
