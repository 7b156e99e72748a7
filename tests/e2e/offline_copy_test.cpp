// Saved copies that work offline: what a browser reading the saved files from
// disk needs, on small pages shaped like real ones (documentation generators,
// handbooks, lazy pictures), each against a local server.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <string>

#include "support/session_harness.h"
#include "support/test_server.h"

namespace pagehaul {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::SessionHarness;
using test::TestServer;

// Each body opens with the signature bytes of its format and goes on with filler, so both strings
// are 106 bytes long.
const std::string kGif = "GIF89a" + std::string(100, 'g');
const std::string kPng = "\x89PNG\r\n" + std::string(100, 'p');

// Builds the array of ticked kinds that run takes. The slots start out false and the listed ones
// are set, so {kWeb, kPicture} gives true at 0 and 2. Callers must pass indexes from 0 to 5, as
// nothing checks them here.
std::array<bool, 6> kinds_of(std::initializer_list<int> ticked) {
  std::array<bool, 6> kinds{};
  for (int k : ticked) kinds[k] = true;
  return kinds;
}
// Positions in the array of kinds. They are plain indexes, so they must agree with the order in
// which the engine reads that array.
constexpr int kWeb = 0, kTextKind = 1, kPicture = 2, kMusicKind = 3, kVideoKind = 5;

// Turns each %XX into the byte it stands for, so that a reference can be compared with a file name
// on disk. A percent sign without two hex digits after it is copied as it stands.
std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%4" at the very end stays literal. The casts
    // matter because isxdigit is undefined for negative char values, which UTF-8 bytes can be.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      // "40" read in base 16 is 64, the character '@'. A multi-byte character comes out right
      // because its bytes are appended one after the other.
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Every relative reference in the saved pages and stylesheets below folder names
// a file on disk, as a browser reads it; answers the ones that do not.
std::vector<std::string> dangling_references(const fs::path& folder) {
  // Matches double-quoted values and no others, and does not look into srcset, so a test that
  // depends on those forms has to check the page text itself.
  static const std::regex attribute(R"re((?:src|href|poster|data-src)\s*=\s*"([^"]*)")re", std::regex::icase);
  // Quotes are optional here, which covers the three ways of writing url(). An @import with a bare
  // string is not matched.
  static const std::regex css_url(R"re(url\(\s*['"]?([^'")]*)['"]?\s*\))re", std::regex::icase);
  std::vector<std::string> dangling;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".html" && ext != ".htm" && ext != ".css")) continue;
    const std::string text = read_file(entry.path());
    // Both patterns run over pages and stylesheets alike, since a page can hold url() in a style
    // element or attribute.
    for (const std::regex* re : {&attribute, &css_url}) {
      for (std::sregex_iterator m(text.begin(), text.end(), *re), end; m != end; ++m) {
        std::string ref = (*m)[1];
        // Empty references and bare fragments mean the page itself. A colon marks an absolute
        // address or a data: picture, neither of which names a file in the folder.
        if (ref.empty() || ref[0] == '#' || ref.find(':') != std::string::npos) continue;
        ref = percent_decoded(ref.substr(0, ref.find_first_of("#?")));
        // Resolved against the folder of the file that holds the reference, not the site folder:
        // "5_bullet_dn.png" in css/1_offline.css is looked for in css. A reference starting with
        // "/" replaces the whole path, as it would for a page opened from disk.
        if (!fs::exists(entry.path().parent_path() / ref))
          dangling.push_back(entry.path().filename().string() + ": " + ref);
      }
    }
  }
  return dangling;
}

// Compares the saved page with the received one as whole strings, so a change to any byte besides
// the one picture reference fails, mixed line ends and blank lines included.
TEST(OfflineCopy, BytesOutsideReferencesStayAsReceived) {
  // File-like words in text, ids, scripts and comments are no references.
  const std::string page =
      "<html><head><script>if (x == \"minus.png\") load('Node.js');</script></head>\r\n"
      "<body><p id=\"virtinst.ram\">Use 'Node.js and zipfile.ZIP_STORED; winecfg.exe.so</p>\r\n"
      "<!-- <img src=\"commented.gif\"> --><pre>a.gif\r\n\r\n b.css</pre>\r\n"
      "<img alt=\"a.gif\" src=\"pic.gif\"></body></html>\r\n";
  TestServer server;
  server.serve("/t/index.html", page);
  server.serve("/t/pic.gif", kGif, "image/gif");
  SessionHarness h;
  ASSERT_TRUE(h.run(server.url("/t/index.html")));
  std::string expected = page;
  // The 13 characters are src="pic.gif" with its quotes. The search includes the src= part because
  // alt="a.gif" and the commented image must stay untouched.
  expected.replace(expected.find("src=\"pic.gif\""), 13, "src=\"picture/1_pic.gif\"");
  EXPECT_EQ(read_file(h.site_folder(test::site_of(server.base_url())) / "index.html"), expected);
  EXPECT_EQ(server.request_count("/t/commented.gif"), 0);
  EXPECT_EQ(server.request_count("/t/minus.png"), 0);
}

TEST(OfflineCopy, StylesheetsResolveAgainstTheirOwnAddressAndTheirImportsAreFetched) {
  // A documentation site's layout: the page in a section folder, its stylesheet in
  // a style folder that imports two more and reaches pictures one folder up.
  TestServer server;
  // The page's own CSS resolves against /qtcore/, so ../img/inline.png is /img/inline.png and
  // img/h1.gif is /qtcore/img/h1.gif.
  server.serve("/qtcore/index.html",
               "<link rel=\"stylesheet\" href=\"style/offline.css\">"
               "<div style=\"background: url('../img/inline.png')\">x</div>"
               "<style>@import url(\"style/print.css\"); h1 { background: url(img/h1.gif) }</style>");
  // Seen from /qtcore/style/, ../images/bullet_dn.png is /qtcore/images/bullet_dn.png. Resolved
  // against the page it would be /images/bullet_dn.png, which the test checks is not requested.
  // The picture is named twice to show that it is fetched once.
  server.serve("/qtcore/style/offline.css",
               "@import 'base.css';\n@import url(\"theme/colours.css\");\n"
               "li { background: url(../images/bullet_dn.png) } .x { background: url(\"../images/bullet_dn.png\") }\n"
               "@font-face { src: url(../fonts/doc.woff2?v=3) format('woff2') }\n",
               "text/css");
  server.serve("/qtcore/style/base.css", "body { background: url(bg.gif) }", "text/css");
  // An import inside an import: two folders up from /qtcore/style/theme/ lies /qtcore/, so the
  // picture is /qtcore/images/link.png.
  server.serve("/qtcore/style/theme/colours.css", "a { background: url(../../images/link.png) }", "text/css");
  server.serve("/qtcore/style/print.css", "p { color: black }", "text/css");
  server.serve("/qtcore/images/bullet_dn.png", kPng, "image/png");
  server.serve("/qtcore/style/bg.gif", kGif, "image/gif");
  server.serve("/qtcore/images/link.png", kPng, "image/png");
  server.serve("/qtcore/fonts/doc.woff2", "wOF2font", "font/woff2");
  server.serve("/img/inline.png", kPng, "image/png");
  server.serve("/qtcore/img/h1.gif", kGif, "image/gif");

  SessionHarness h;
  // Just pages and pictures are ticked, yet the stylesheets and the font are expected too, because
  // the saved page needs them to look right.
  ASSERT_TRUE(h.run(server.url("/qtcore/index.html"), kinds_of({kWeb, kPicture})));
  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  for (const char* path :
       {"/qtcore/images/bullet_dn.png", "/qtcore/style/bg.gif", "/qtcore/images/link.png", "/qtcore/fonts/doc.woff2",
        "/img/inline.png", "/qtcore/img/h1.gif", "/qtcore/style/print.css"})
    EXPECT_EQ(server.request_count(path), 1) << path;
  EXPECT_EQ(server.request_count("/images/bullet_dn.png"), 0) << "never resolved against the page";

  // Numbered in the css folder of the site: the page's two stylesheets first,
  // then what they name in the order the stylesheets are rewritten.
  const std::string css = read_file(site / "css" / "1_offline.css");
  // offline.css and print.css hold numbers 1 and 2, so the first import gets 3. The quotes and the
  // missing url() are kept as written.
  EXPECT_NE(css.find("@import '3_base.css';"), std::string::npos) << css;
  EXPECT_NE(css.find("url(\"4_colours.css\")"), std::string::npos) << css;
  // Both mentions of the bullet share number 5. There is no folder in the name because the picture
  // is saved in css beside the stylesheet.
  EXPECT_NE(css.find("url(5_bullet_dn.png) } .x { background: url(\"5_bullet_dn.png\")"), std::string::npos) << css;
  // The query ?v=3 is dropped from the saved name, and the reference has to drop it as well to
  // match the file.
  EXPECT_NE(css.find("url(6_doc.woff2)"), std::string::npos) << css;
  // The imported sheets are rewritten after offline.css has used up numbers 3 to 6, which leaves 7
  // and 8 for their pictures.
  EXPECT_EQ(read_file(site / "css" / "3_base.css"), "body { background: url(7_bg.gif) }");
  EXPECT_EQ(read_file(site / "css" / "4_colours.css"), "a { background: url(8_link.png) }");
  const std::string page = read_file(site / "index.html");
  // Pictures named by the page itself go to the picture folder, which counts from 1 on its own,
  // and need the folder in the reference because the page lies one level higher.
  EXPECT_NE(page.find("url('picture/1_inline.png')"), std::string::npos) << "a style attribute, with \"/\" " << page;
  EXPECT_NE(page.find("@import url(\"css/2_print.css\"); h1 { background: url(picture/2_h1.gif) }"), std::string::npos)
      << page;
  EXPECT_EQ(dangling_references(site), std::vector<std::string>{});
}

TEST(OfflineCopy, FilesAreSavedWholeAndByteForByte) {
  TestServer server;
  std::string js = "var big = '";
  js += std::string(289'000, 'j');
  js += "';\nif (a.png) {}\n";
  std::string zip = "PK\x03\x04";
  // The length 9 is given because the text holds zero bytes: two, the six letters of "binary", and
  // one more. Without it the string would end at the first zero and the test would lose its point.
  zip += std::string("\0\0binary\0", 9) + std::string(150'000, 'z') + "a.gif";
  server.serve("/f/index.html",
               "<script src=\"jquery.js\"></script><a href=\"pack.zip\">zip</a><a href=\"setup.exe\">exe</a>");
  server.serve("/f/jquery.js", js, "application/javascript");
  server.serve("/f/pack.zip", zip, "application/zip");
  server.serve("/f/setup.exe", "MZ" + std::string(1, '\0') + "exe", "application/octet-stream");
  SessionHarness h;
  ASSERT_TRUE(h.run(server.url("/f/index.html")));
  const fs::path css = h.site_folder(test::site_of(server.base_url())) / "css";
  // Script, archive and program share the css folder and its counter, numbered in the order the
  // page names them. The file names inside the script and the archive must not be rewritten.
  EXPECT_EQ(read_file(css / "1_jquery.js"), js);
  EXPECT_EQ(read_file(css / "2_pack.zip"), zip);
  EXPECT_EQ(read_file(css / "3_setup.exe"), "MZ" + std::string(1, '\0') + "exe");
}

TEST(OfflineCopy, FragmentsAndSamePageAnchorsAreNeverFetchedAsPages) {
  TestServer server;
  server.serve("/h/index.html",
               "<a href=\"#top\">top</a><a href=\"\">self</a><a href=\"ch1.html#s1\">1</a>"
               "<a href=\"ch1.html#s2\">2</a><a href=\"ch1.html\">3</a><a href=\"index.html#x\">me</a>");
  server.serve("/h/ch1.html", "<p>chapter</p><a href=\"index.html#top\">back</a>");
  SessionHarness h;
  // With 1 as the last argument the run goes on to the linked pages. The three links to ch1.html
  // differ in their fragment alone, so they must lead to one request.
  ASSERT_TRUE(h.run(server.url("/h/index.html"), kinds_of({kWeb}), 1));
  EXPECT_EQ(server.request_count("/h/ch1.html"), 1);
  EXPECT_EQ(server.request_count("/h/index.html"), 1);
  EXPECT_EQ(server.request_count("/h/"), 0);
  // The summary says that everything was downloaded: 2 pages and 2 saved files. A link back to the
  // start page must not raise either number.
  EXPECT_EQ(h.summary_counts(), "全部下载完成！共下载了2个网页，保存了2个文件。");
  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  EXPECT_FALSE(fs::exists(site / "ch1.html#s1"));
  // Links between the saved pages open the saved files, fragments kept.
  const std::string index = read_file(site / "index.html");
  EXPECT_NE(index.find("<a href=\"#top\">top</a><a href=\"\">self</a><a href=\"ch1.html#s1\">1</a>"), std::string::npos)
      << index;
  // A link from the page to itself keeps its relative form, because index.html is also the name it
  // is saved under.
  EXPECT_NE(index.find("<a href=\"index.html#x\">me</a>"), std::string::npos) << index;
  EXPECT_NE(read_file(site / "ch1.html").find("href=\"index.html#top\""), std::string::npos);
}

TEST(OfflineCopy, ErrorAnswersAreFailuresWithTheirStatus) {
  TestServer server;
  // One good picture stands between two refused addresses, so the test also shows that a failure
  // does not stop what follows.
  server.serve("/e/index.html", "<img src=\"missing.gif\"><img src=\"ok.gif\"><a href=\"secret.html\">s</a>");
  server.serve("/e/missing.gif", "<html>404 Not Found</html>", "text/html", 404);
  server.serve("/e/ok.gif", kGif, "image/gif");
  server.serve("/e/secret.html", "<html>403 Forbidden</html>", "text/html", 403);
  SessionHarness h;
  ASSERT_TRUE(h.run(server.url("/e/index.html"), kinds_of({kWeb, kPicture}), 1));
  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  EXPECT_FALSE(fs::exists(site / "picture" / "1_missing.gif"));
  EXPECT_FALSE(fs::exists(site / "secret.html"));
  EXPECT_NE(h.log(0).find("下载失败：" + server.url("/e/missing.gif") + "（HTTP 404）"), std::string::npos) << h.log(0);
  EXPECT_NE(h.log(0).find("（HTTP 403）"), std::string::npos);
  // The two saved files are index.html and ok.gif. The two failures are the picture answered with
  // 404 and the page answered with 403, which is why one page is counted.
  EXPECT_EQ(h.summary_counts(), "下载结束！共下载了1个网页，保存了2个文件，有2个文件未能下载。") << h.summary();
  // The reason of each failure reaches the verbose channel.
  const auto failures = h.port().failures();
  EXPECT_NE(std::find(failures.begin(), failures.end(), server.url("/e/missing.gif") + ": HTTP 404"), failures.end());
  // The saved page sends the reader to the address, never to a missing file.
  EXPECT_NE(read_file(site / "index.html").find("src=\"" + server.url("/e/missing.gif") + "\""), std::string::npos);
}

TEST(OfflineCopy, EveryReferenceNamesAFileOnDiskOrKeepsItsAddress) {
  TestServer server;
  // The first three images name the same address, once through a path from the server root, so
  // they must end up as one file and one reference.
  server.serve("/r/index.html",
               "<img src=\"up.gif\"><img src=\"/r/up.gif\"><img src=\"up.gif\"><img src=\"two.png\">"
               "<a href=\"clip.mp4\">clip</a><img src=\"gone.gif\">");
  server.serve("/r/up.gif", kGif, "image/gif");
  server.serve("/r/two.png", kPng, "image/png");
  // The length counts 4 bytes of box size and 8 of "ftypmp42". The literal is split after \x18
  // because the "f" that follows is a hex digit and would be read as part of the escape.
  server.serve("/r/clip.mp4",
               std::string("\0\0\0\x18"
                           "ftypmp42",
                           12) +
                   std::string(500, 'v'),
               "video/mp4");
  server.serve_handler("/r/gone.gif", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  // Each round uses a fresh harness on the same server, so no names or numbers carry over from the
  // first round to the second.
  for (const bool default_name : {false, true}) {
    SCOPED_TRACE(default_name ? "picture default name" : "numbered names");
    SessionHarness h;
    SettingsForm form;
    if (default_name) form.picture_name = "图";
    h.store_settings(form);
    ASSERT_TRUE(h.run(server.url("/r/index.html"), kinds_of({kWeb, kPicture})));
    const fs::path site = h.site_folder(test::site_of(server.base_url()));
    const std::string page = read_file(site / "index.html");
    // The default name replaces "up" and puts the number last. In the page its UTF-8 bytes E5 9B
    // BE are percent-encoded, while the file on disk has the plain character.
    const std::string first = default_name ? "picture/%E5%9B%BE_1.gif" : "picture/1_up.gif";
    EXPECT_NE(page.find("<img src=\"" + first + "\"><img src=\"" + first + "\"><img src=\"" + first + "\">"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("href=\"" + server.url("/r/clip.mp4") + "\""), std::string::npos) << "video not chosen";
    EXPECT_NE(page.find("src=\"" + server.url("/r/gone.gif") + "\""), std::string::npos) << page;
    // This also proves the encoded name right, since the helper decodes it before looking for the
    // file.
    EXPECT_EQ(dangling_references(site), std::vector<std::string>{});
  }
}

TEST(OfflineCopy, LinksBetweenSavedPagesOpenTheSavedFiles) {
  // Two pages named index.html in different folders are saved flat as index.html
  // and index_1.html: each link must open the one it names.
  TestServer server;
  server.serve("/d/index.html",
               "<a href=\"zh-cn/index.html\">中文</a><a href=\"other.html\">o</a>"
               "<a href=\"/outside/x.html\">x</a>");
  server.serve("/d/zh-cn/index.html",
               "<a href=\"index.html#top\">本页</a><a href=\"../index.html\">English</a>"
               "<a href=\"../other.html\">o</a>");
  server.serve("/d/other.html", "<p>other</p>");
  SessionHarness h;
  ASSERT_TRUE(h.run(server.url("/d/index.html"), kinds_of({kWeb}), 1));
  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  // The start page is saved first and takes the plain name, so the one from zh-cn gets the suffix
  // _1.
  const std::string english = read_file(site / "index.html");
  const std::string chinese = read_file(site / "index_1.html");
  EXPECT_NE(english.find("href=\"index_1.html\""), std::string::npos) << english;
  EXPECT_NE(english.find("href=\"other.html\""), std::string::npos) << english;
  EXPECT_NE(english.find("href=\"" + server.url("/outside/x.html") + "\""), std::string::npos) << "not saved: absolute";
  // The page's link to itself has to change although it was relative: left as index.html#top, it
  // would open the English page.
  EXPECT_NE(chinese.find("href=\"index_1.html#top\""), std::string::npos) << chinese;
  EXPECT_NE(chinese.find("href=\"index.html\">English"), std::string::npos) << chinese;
}

TEST(OfflineCopy, TodaysPagesAnchorsPicturesAndKinds) {
  TestServer server;
  const std::string long_folder = "/" + std::string(150, 'f');
  // The three links use double quotes, single quotes and no quotes, and each target must be
  // requested once.
  server.serve(long_folder + "/index.html",
               "<a class=\"reference internal\" href=\"p1.html\">1</a><a class=x href='p2.html'>2</a>"
               "<a id=y href=p3.html>3</a>"
               "<img src=\"a.svg\" srcset=\"a.webp 1x, a@2x.avif 2x\" alt=\"\">"
               "<picture><source srcset=\"s.webp\" type=\"image/webp\"><img src=\"s.png\"></picture>"
               "<img class=\"lazy\" data-src=\"lazy.jpg\" src=\"data:image/gif;base64,R0lGOD\">"
               "<link rel=\"icon\" href=\"favicon.ico\"><video poster=\"poster.jpg\"><source src=\"v.webm\"></video>"
               "<audio src=\"a.ogg\"></audio>");
  // The pictures share one GIF body and type whatever their extension, so the expected names show
  // that the extension is taken from the address.
  for (const char* name : {"a.svg", "a.webp", "a@2x.avif", "s.webp", "s.png", "lazy.jpg", "favicon.ico", "poster.jpg"})
    server.serve(long_folder + "/" + name, kGif, "image/gif");
  server.serve(long_folder + "/v.webm", "webm-video", "video/webm");
  server.serve(long_folder + "/a.ogg", "ogg-audio", "audio/ogg");
  for (const char* name : {"p1.html", "p2.html", "p3.html"}) server.serve(long_folder + "/" + name, "<p>page</p>");
  SessionHarness h;
  ASSERT_TRUE(h.run(server.url(long_folder + "/index.html"), kinds_of({kWeb, kPicture, kMusicKind, kVideoKind}), 1));
  for (const char* name : {"p1.html", "p2.html", "p3.html"})
    EXPECT_EQ(server.request_count(long_folder + "/" + name), 1) << name;
  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  ASSERT_TRUE(fs::exists(site / "index.html")) << "a long page folder keeps the page's own name";
  const std::string page = read_file(site / "index.html");
  // The descriptors 1x and 2x stay in place while each address in the list is replaced. The "@" is
  // written as %40 in the reference.
  EXPECT_NE(page.find("src=\"picture/1_a.svg\" srcset=\"picture/2_a.webp 1x, picture/3_a%402x.avif 2x\""),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<source srcset=\"picture/4_s.webp\" type=\"image/webp\"><img src=\"picture/5_s.png\">"),
            std::string::npos);
  EXPECT_NE(page.find("data-src=\"picture/6_lazy.jpg\""), std::string::npos);
  EXPECT_NE(page.find("href=\"picture/7_favicon.ico\""), std::string::npos);
  // A poster counts as a picture although it belongs to a video, so it continues the picture
  // numbers at 8, while the video itself starts the movie folder at 1.
  EXPECT_NE(page.find("poster=\"picture/8_poster.jpg\"><source src=\"movie/1_v.webm\""), std::string::npos);
  EXPECT_NE(page.find("<audio src=\"music/1_a.ogg\">"), std::string::npos);
  EXPECT_EQ(dangling_references(site), std::vector<std::string>{});
}

}  // namespace
}  // namespace pagehaul
