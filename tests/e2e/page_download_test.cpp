// One page end to end through the session controller: fetched from a local
// server, saved with rewritten references, its resources saved by the workers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/address_naming.h"
#include "support/session_harness.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::SessionHarness;
using test::TestServer;

// Bodies that look like what they claim to be (never three zero bytes, never markup).
const std::string kGif = "GIF89a" + std::string(200, 'g');
// Byte strings with a matching signature for each kind, their lengths chosen freely. The tests
// compare saved files with these constants, so a lost or added byte shows up.
const std::string kJpeg = "\xff\xd8\xff\xe0" + std::string(300, 'j');
const std::string kPng = "\x89PNG\r\n" + std::string(100, 'p');
const std::string kMp3 = "ID3" + std::string(500, 'm');
const std::string kSwf = "FWS" + std::string(90, 's');
const std::string kFlv = "FLV" + std::string(400, 'f');
const std::string kJs = "var a = 1;\n";
// Names the same picture twice, so a test can check that both places get one number and that a
// single file is saved.
const std::string kCss = "body { background:url(bg/p.png) }\n.x { background:url(bg/p.png) }\n";

// Mixes the forms of reference found in real pages: relative to the page, from the server root,
// and absolute. HOST is replaced at run time, because the server's address is not known before it
// is up.
const char kPage[] =
    "<html><head><link href=\"style.css\" rel=stylesheet><script src=\"/js/app.js\"></script></head>\n"
    "<body><img src=\"/img/a.jpg\"><img src=\"HOST/img/b.gif\">\n"
    "<a href=\"song.mp3\">song</a><embed src=\"anim.swf\"><a href=\"clip.flv\">clip</a>\n"
    "<p>Hello page text</p></body></html>\n";

std::string page_for(const TestServer& server) {
  std::string page = kPage;
  // The 4 is the length of HOST. The placeholder must stay in kPage, since replace throws
  // out_of_range when find comes back with npos.
  page.replace(page.find("HOST"), 4, server.base_url());
  return page;
}

// Registers the page and its resources at the addresses they resolve to from /site/index.html. A
// new reference in kPage or kCss needs a matching entry here, or the file counts in the tests
// change.
void serve_site(TestServer& server) {
  server.serve("/site/index.html", page_for(server));
  server.serve("/site/style.css", kCss, "text/css");
  server.serve("/site/bg/p.png", kPng, "image/png");
  server.serve("/js/app.js", kJs, "application/javascript");
  server.serve("/img/a.jpg", kJpeg, "image/jpeg");
  server.serve("/img/b.gif", kGif, "image/gif");
  server.serve("/site/song.mp3", kMp3, "audio/mpeg");
  server.serve("/site/anim.swf", kSwf, "application/x-shockwave-flash");
  server.serve("/site/clip.flv", kFlv, "video/x-flv");
}

// Runs the whole site once and checks the saved page, the files, the request headers, the records
// and the totals against each other.
TEST(PageDownload, SavesPageAndResourcesBySiteWithMatchingNumbers) {
  TestServer server;
  serve_site(server);
  SessionHarness h;
  ASSERT_TRUE(h.run(server.url("/site/index.html")));

  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  const std::string page = read_file(site / "index.html");
  // References point at the local copies, the number shared with the saved file.
  EXPECT_NE(page.find("href=\"css/1_style.css\""), std::string::npos) << page;
  // Stylesheet and script share the css folder and its counter, while pictures, music, flash and
  // movies each count from 1 in their own folder.
  EXPECT_NE(page.find("src=\"css/2_app.js\""), std::string::npos);
  EXPECT_NE(page.find("src=\"picture/1_a.jpg\""), std::string::npos);
  EXPECT_NE(page.find("src=\"picture/2_b.gif\""), std::string::npos);
  EXPECT_NE(page.find("href=\"music/1_song.mp3\""), std::string::npos);
  EXPECT_NE(page.find("src=\"flash/1_anim.swf\""), std::string::npos);
  EXPECT_NE(page.find("href=\"movie/1_clip.flv\""), std::string::npos);
  EXPECT_EQ(page.find('\r'), std::string::npos) << "the page's own bytes are kept as received";

  // The stylesheet's picture takes the css folder's next number after the page's own files.
  EXPECT_EQ(read_file(site / "css" / "1_style.css"),
            "body { background:url(3_p.png) }\n.x { background:url(3_p.png) }\n");
  EXPECT_EQ(read_file(site / "css" / "2_app.js"), kJs);
  // p.png takes number 3 because the page's stylesheet and script hold 1 and 2. It stays out of
  // the picture folder so that the bare name in the stylesheet finds it.
  EXPECT_EQ(read_file(site / "css" / "3_p.png"), kPng) << "follow-on pictures land in css";
  EXPECT_EQ(read_file(site / "picture" / "1_a.jpg"), kJpeg);
  EXPECT_EQ(read_file(site / "picture" / "2_b.gif"), kGif);
  EXPECT_EQ(read_file(site / "music" / "1_song.mp3"), kMp3);
  EXPECT_EQ(read_file(site / "flash" / "1_anim.swf"), kSwf);
  EXPECT_EQ(read_file(site / "movie" / "1_clip.flv"), kFlv);

  // The picture request carries the browser-like header block.
  const auto picture_request = server.last_request("/img/b.gif");
  // The Referer of a picture request is the picture's own address, not that of the page showing
  // it.
  EXPECT_EQ(picture_request.header("Referer"), server.url("/img/b.gif"));
  EXPECT_EQ(picture_request.header("Accept-Language"), "zh-cn");
  // One agent for every request, naming the program.
  EXPECT_EQ(server.last_request("/site/index.html").header("User-Agent"), "Mozilla/5.0 (compatible; pagehaul/3.4)");
  EXPECT_EQ(picture_request.header("User-Agent"), "Mozilla/5.0 (compatible; pagehaul/3.4)");

  // Record files hold the header and the lines of their channel.
  const std::string downloads = read_file(site / "下载记录.txt");
  const std::string saves = read_file(site / "保存记录.txt");
  // The record starts with the page address and the time, separated by a CRLF line end. The time
  // itself varies and is left out of the comparison.
  EXPECT_NE(downloads.find("网页url：" + server.url("/site/index.html") + "\r\n时间："), std::string::npos);
  EXPECT_NE(downloads.find("正在下载：a.jpg"), std::string::npos);
  EXPECT_NE(saves.find("保存到：" + (site / "picture" / "1_a.jpg").string()), std::string::npos);
  EXPECT_NE(h.log(0).find("网页下载完成！"), std::string::npos);

  // Page, text, css, js, two pictures, music, flash, video and the css picture,
  // each counted once.
  EXPECT_EQ(h.summary_counts(), "全部下载完成！共下载了1个网页，保存了10个文件。");
  EXPECT_EQ(h.saved_files().size(), 13u) << "ten files, the two records and the folder's name book";
  // The outcome kept by the controller must give the same number as the summary text checked
  // above.
  EXPECT_EQ(h.controller().last_outcome().files_saved, 10) << "counted from the session's events";
}

// With save_by_kind set, the kind folders and the page lie directly under one root, with no folder
// per site. The settings have to be stored before run for the session to see them.
TEST(PageDownload, SavesByKindWithoutSiteFolderOrRecordHeader) {
  TestServer server;
  serve_site(server);
  SessionHarness h;
  SettingsForm form;
  form.save_by_kind = true;
  h.store_settings(form);
  ASSERT_TRUE(h.run(server.url("/site/index.html")));

  const fs::path root = h.kind_folder_root();
  EXPECT_TRUE(fs::exists(root / "index.html"));
  EXPECT_EQ(read_file(root / "picture" / "1_a.jpg"), kJpeg);
  EXPECT_EQ(read_file(root / "css" / "1_style.css").substr(0, 4), "body");
  EXPECT_EQ(read_file(root / "movie" / "1_clip.flv"), kFlv);
  // The place where the other mode would have put the page must stay empty, so that nothing is
  // saved twice.
  EXPECT_FALSE(fs::exists(h.save_root() / "穗禾网站保存" / test::site_of(server.base_url()) / "index.html"));
}

TEST(PageDownload, OnlyChosenKindsAreFetched) {
  TestServer server;
  serve_site(server);
  SessionHarness h;
  std::array<bool, 6> kinds{};  // pages only
  kinds[kPages] = true;
  ASSERT_TRUE(h.run(server.url("/site/index.html"), kinds));
  EXPECT_EQ(server.request_count("/img/a.jpg"), 0);
  EXPECT_EQ(server.request_count("/site/song.mp3"), 0);
  // The stylesheet is fetched although pages alone are ticked, because it belongs to the page.
  EXPECT_EQ(server.request_count("/site/style.css"), 1);
  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  // Folders of kinds that were not chosen must not be left behind empty either.
  EXPECT_FALSE(fs::exists(site / "picture"));
  EXPECT_FALSE(fs::exists(site / "text"));
}

TEST(PageDownload, ResourceAnswersThatAreRefusedOrFiltered) {
  TestServer server;
  // The order of the images fixes the numbers checked below. A refused picture still uses up its
  // number, so zero.png is 4 although page.gif before it is not saved. The link to x.rmvb and the
  // script x.json take no picture number.
  const std::string page =
      "<img src=\"big.jpg\"><img src=\"edge.jpg\"><img src=\"page.gif\"><img src=\"zero.png\">"
      "<a href=\"x.rmvb\">r</a><script src=\"x.json\"></script><img src=\"chunk.gif\">"
      "<img src=\"moved.gif\"><img src=\"packed.gif\"><img src=\"empty.gif\"><img src=\"edge.jpg\">";
  server.serve("/p/index.html", page);
  // 2 + 12,000 is 12,002 bytes, over the limit of 10 k, which is 10,240 bytes.
  server.serve("/p/big.jpg", "\xff\xd8" + std::string(12000, 'b'), "image/jpeg");
  // 2 + 10,238 is exactly 10,240 bytes, the largest size that still passes the limit.
  server.serve("/p/edge.jpg", "\xff\xd8" + std::string(10238, 'e'), "image/jpeg");
  server.serve("/p/page.gif", "<!DOCTYPE html><html>not a picture</html>", "text/html");
  server.serve("/p/zero.png", std::string(3, '\0') + "rest", "image/png");
  server.serve("/p/x.rmvb", kFlv);
  server.serve("/p/x.json", "{}");
  server.serve_chunked("/p/chunk.gif", kGif + std::string(300000, 'c'), 4096, "image/gif");
  server.serve_redirect("/p/moved.gif", "/p/target.gif");
  server.serve("/p/target.gif", kGif, "image/gif");
  server.serve_gzip("/p/packed.gif", kGif, "image/gif");
  server.serve("/p/empty.gif", "", "image/gif");

  SessionHarness h;
  SettingsForm form;
  form.limits_on = true;
  // The limit is given in k, not in bytes, and has no effect on the files of other kinds in this
  // test.
  form.limits[SettingsForm::kPictureMax] = 10;
  h.store_settings(form);
  ASSERT_TRUE(h.run(server.url("/p/index.html")));

  const fs::path pictures = h.site_folder(test::site_of(server.base_url())) / "picture";
  EXPECT_NE(h.log(0).find("图片大小超过：10 k，被过滤"), std::string::npos);
  EXPECT_FALSE(fs::exists(pictures / "1_big.jpg"));
  EXPECT_TRUE(fs::exists(pictures / "2_edge.jpg")) << "10,240 bytes is not over 10 k";
  EXPECT_FALSE(fs::exists(pictures / "3_page.gif")) << "an HTML answer is not a picture";
  // Leading zero bytes are how video containers begin: they are content, saved.
  EXPECT_EQ(read_file(pictures / "4_zero.png"), std::string(3, '\0') + "rest");
  EXPECT_EQ(server.request_count("/p/x.rmvb"), 0);
  EXPECT_EQ(server.request_count("/p/x.json"), 0);
  // This picture is far larger than 10 k, but the answer announces no length, so the size filter
  // does not hold it back.
  EXPECT_EQ(fs::file_size(pictures / "5_chunk.gif"), kGif.size() + 300000) << "chunked, no length: streamed whole";
  // The file keeps the name in the page's reference, not that of the address the redirect leads
  // to.
  EXPECT_EQ(read_file(pictures / "6_moved.gif"), kGif);
  EXPECT_EQ(read_file(pictures / "7_packed.gif"), kGif) << "compressed bodies are saved decoded";
  EXPECT_FALSE(fs::exists(pictures / "8_empty.gif"));
  EXPECT_FALSE(fs::exists(pictures / "9_edge.jpg")) << "a repeated reference is fetched once";
  EXPECT_EQ(server.request_count("/p/edge.jpg"), 1);
}

TEST(PageDownload, PageAnswersOfEveryShape) {
  TestServer server;
  server.serve("/empty.html", "");
  server.serve("/big.html", std::string(2'000'000, 'x'));
  server.serve_chunked("/chunked.html", "<p>chunked page</p>", 5, "text/html");
  server.serve_gzip("/gzip.html", "<p>gzip page</p>");
  server.serve_redirect("/old.html", "/new.html");
  server.serve("/new.html", "<p>new page</p>");
  server.serve("/index.php", "<p>php</p>");

  // Pairs an address with the file name expected in the site folder. The redirected page must be
  // saved as old.html, the name that was asked for.
  struct Case {
    const char* path;
    const char* saved_name;  // nullptr: nothing saved
  };
  const Case cases[] = {
      {"/empty.html", nullptr},    {"/big.html", "big.html"}, {"/chunked.html", "chunked.html"},
      {"/gzip.html", "gzip.html"}, {"/old.html", "old.html"},
  };
  // Every case gets its own harness, so a page saved by an earlier case cannot satisfy a later
  // check.
  for (const auto& c : cases) {
    SessionHarness h;
    // A true result means that the session ran to its end, not that the page was saved: the empty
    // page passes here as well.
    ASSERT_TRUE(h.run(server.url(c.path), test::kAllKinds)) << c.path;
    const fs::path site = h.site_folder(test::site_of(server.base_url()));
    if (!c.saved_name) {
      EXPECT_NE(h.log(0).find("网页下载没有完成！"), std::string::npos);
      EXPECT_FALSE(fs::exists(site)) << "nothing saved for an empty page";
      // An empty answer is a page that could not be fetched: a failed file.
      EXPECT_EQ(h.summary_counts(), "下载结束！共下载了0个网页，保存了0个文件，有1个文件未能下载。");
      continue;
    }
    ASSERT_TRUE(fs::exists(site / c.saved_name)) << c.path << "\n" << h.log(0);
    if (std::string(c.path) == "/big.html") {
      EXPECT_EQ(fs::file_size(site / c.saved_name), 2'000'000u) << "saved whole";
    }
  }
  SessionHarness h;
  ASSERT_TRUE(h.run(server.url("/index.php?id=3")));
  EXPECT_TRUE(fs::exists(h.site_folder(test::site_of(server.base_url())) / "index.htm"))
      << ".php becomes .htm, the query is cut";
}

TEST(PageDownload, HttpsNeedsATrustedCertificate) {
  // Two servers with the same page differ in their certificate alone, so a different result can
  // come from nothing else.
  auto trusted = TestServer::https(TestServer::Cert::kTrusted);
  auto untrusted = TestServer::https(TestServer::Cert::kSelfSigned);
  ASSERT_TRUE(trusted->ok() && untrusted->ok());
  trusted->serve("/secure.html", "<p>secure</p>");
  untrusted->serve("/secure.html", "<p>secure</p>");

  SessionHarness h;
  // The test's own certificate authority is made known to the engine before the run, as no system
  // store lists it.
  h.ctx().engine.extra_ca_file = test::test_certificates().ca_file;
  ASSERT_TRUE(h.run(trusted->url("/secure.html")));
  EXPECT_NE(h.summary().find("共下载了1个网页"), std::string::npos) << h.log(0);

  SessionHarness refused;
  // The same authority is set here too. The refusal is thus due to the self-signed certificate and
  // not to a missing setting.
  refused.ctx().engine.extra_ca_file = test::test_certificates().ca_file;
  ASSERT_TRUE(refused.run(untrusted->url("/secure.html")));
  EXPECT_NE(refused.summary().find("共下载了0个网页"), std::string::npos);
  // The connection must fail during the TLS handshake, before any request is sent, so the server
  // counts none.
  EXPECT_EQ(untrusted->request_count("/secure.html"), 0);
}

// One picture hangs after its first bytes while the other is answered at once. The hanging one
// must end by time-out without holding up the session or the second picture.
TEST(PageDownload, WatchdogEndsAStalledDownloadWhileOthersFinish) {
  TestServer server;
  server.serve("/w/index.html", "<img src=\"stall.jpg\"><img src=\"fine.gif\">");
  server.serve_stall("/w/stall.jpg", "\xff\xd8partial", std::string(100, 't'), "image/jpeg");
  server.serve("/w/fine.gif", kGif, "image/gif");
  SessionHarness h;  // two-second time-out
  ASSERT_TRUE(h.run(server.url("/w/index.html")));
  // Lets the held answer go, after the session has ended, so that the server can finish and the
  // late bytes cannot rescue the download.
  server.release();

  EXPECT_NE(h.log(0).find("连接网络超时\r\n" + server.url("/w/stall.jpg") + "下载没有完成"), std::string::npos)
      << h.log(0);
  // The three saved files are the page, its text and fine.gif. The stalled picture counts as the
  // one failure.
  EXPECT_EQ(h.summary_counts(), "下载结束！共下载了1个网页，保存了3个文件，有1个文件未能下载。");
  const fs::path pictures = h.site_folder(test::site_of(server.base_url())) / "picture";
  EXPECT_TRUE(fs::exists(pictures / "2_fine.gif"));
  EXPECT_FALSE(fs::exists(pictures / "1_stall.jpg")) << "the first block never completed";
}

TEST(PageDownload, StopRequestEndsABlockedWorkerWithoutSavingCountingOrLogging) {
  TestServer server;
  server.serve("/s/index.html", "<img src=\"stall.jpg\">");
  server.serve_stall("/s/stall.jpg", "\xff\xd8partial", "", "image/jpeg");
  Timings timings = test::fast_timings();
  // Ten minutes is far longer than the test runs, so the time-out cannot end the worker first and
  // hide a stop request that does not work.
  timings.network_timeout_seconds = 600;  // only the stop request may end it
  SessionHarness h(timings);
  // start returns while the session is still running, which the test needs in order to step in
  // during the download.
  ASSERT_TRUE(h.start(server.url("/s/index.html")));
  // Waits until the server holds the request. Stopping earlier could catch the worker before it is
  // blocked, which is a different case.
  ASSERT_TRUE(server.wait_held("/s/stall.jpg"));
  // The page names a single resource, so the blocked worker is the one in slot 0.
  h.ctx().engine.slots[0].thread.request_stop();
  ASSERT_TRUE(h.wait_session_end());
  server.release();

  EXPECT_EQ(h.log(1).find("stall.jpg"), std::string::npos);
  EXPECT_EQ(h.log(0).find("连接网络超时"), std::string::npos);
  // A stopped download is neither saved nor failed: the summary still reports full success, with
  // the page and its text as the two files.
  EXPECT_EQ(h.summary_counts(), "全部下载完成！共下载了1个网页，保存了2个文件。");
}

TEST(PageDownload, HostileNamesNeverLeaveTheSaveRoot) {
  TestServer server;
  const std::string long_name(300, 'n');
  // The names try to climb out with plain dots, percent-encoded dots and backslashes, to exceed
  // the usual limit of 255 characters for a file name, and to use characters that Windows forbids.
  // The link to /h/.. does the same for a page name.
  server.serve("/h/index.html",
               "<img src=\"../../../../escape.jpg\"><img src=\"%2e%2e/%2e%2e/x.gif\">"
               "<img src=\"" +
                   long_name +
                   ".gif\"><img src=\"a\\b:c?.gif\"><img src=\"..\\..\\y.gif\">"
                   "<a href=\"/h/..\">up</a>");
  // The pictures are served at the addresses the references may resolve to, so they can really be
  // answered and saved. Otherwise the checks below could pass because nothing arrived.
  for (const char* path : {"/escape.jpg", "/h/%2e%2e/%2e%2e/x.gif", "/x.gif", "/y.gif"})
    server.serve(path, kGif, "image/gif");
  server.serve("/..", "<p>dots</p>");
  SessionHarness h;
  // The 1 makes the run follow the link as well, so the name of a linked page is tested along with
  // those of the pictures.
  ASSERT_TRUE(h.run(server.url("/h/index.html"), test::kAllKinds, 1));

  // Everything written lies inside the save root or the data folder.
  for (auto it = fs::recursive_directory_iterator(h.root()); it != fs::recursive_directory_iterator(); ++it) {
    // Taken relative to the harness root, a proper path begins with save, data or program. A
    // picture that climbed one folder too high would show up as "escape.jpg" and fail.
    const std::string rel = fs::relative(it->path(), h.root()).string();
    EXPECT_TRUE(rel.rfind("save", 0) == 0 || rel.rfind("data", 0) == 0 || rel.rfind("program", 0) == 0) << rel;
  }
  // Names the most likely place for an escaped file directly: the folder just above the save root.
  EXPECT_FALSE(fs::exists(h.save_root().parent_path() / "escape.jpg"));
}

}  // namespace
}  // namespace pagehaul

namespace pagehaul {
namespace {

// Slow: the engine's real waits (16-second time-out, 1-second watchdog period,
// re-polls and pauses), as a user gets them.
TEST(PageDownload, SlowRealTimingsEndAStalledDownload) {
  test::TestServer server;
  server.serve("/r/index.html", "<img src=\"stall.jpg\"><img src=\"fine.gif\">");
  server.serve_stall("/r/stall.jpg", "\xff\xd8partial", "", "image/jpeg");
  server.serve("/r/fine.gif", "GIF89a" + std::string(64, 'g'), "image/gif");
  // Default timings replace the fast ones that the harness otherwise gets in these tests.
  test::SessionHarness h{Timings{}};
  ASSERT_TRUE(h.start(server.url("/r/index.html")));
  // Forty seconds leave room for the 16-second time-out plus the pauses around it, yet still end
  // the test if the watchdog does not act.
  ASSERT_TRUE(h.wait_session_end(std::chrono::seconds(40)));
  server.release();
  EXPECT_NE(h.log(0).find("连接网络超时\r\n" + server.url("/r/stall.jpg") + "下载没有完成"), std::string::npos);
  // The same totals as with the short timings: page, text and fine.gif saved, and one failure.
  EXPECT_EQ(h.summary_counts(), "下载结束！共下载了1个网页，保存了3个文件，有1个文件未能下载。");
}

}  // namespace
}  // namespace pagehaul
