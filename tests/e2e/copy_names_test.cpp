// What a saved copy is called and where it lies: one file per address in a
// site folder, references that lead to the right file, names as the site wrote
// them, and the site's own layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "base/save_tree.h"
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

constexpr std::array<bool, 6> kPagesAndPictures = {true, false, true, false, false, false};

std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The value of the first attr="..." of the saved page at page, and the file
// it leads to from the page's folder (empty path when it is an address).
struct Reference {
  std::string value;
  fs::path file;
};
Reference reference_in(const fs::path& page, const std::string& attribute) {
  const std::string bytes = read_file(page);
  std::smatch m;
  if (!std::regex_search(bytes, m, std::regex(attribute + "=\"([^\"]*)\""))) return {};
  Reference ref{m[1].str(), {}};
  if (ref.value.rfind("http", 0) != 0) ref.file = page.parent_path() / percent_decoded(ref.value);
  return ref;
}

std::size_t files_holding(const fs::path& folder, const std::string& bytes) {
  std::size_t n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && read_file(entry.path()) == bytes) ++n;
  return n;
}

// Two folders each with a logo.png of their own, and ten pages naming one
// shared picture: each page shows its own logo, the shared one is one file.
TEST(CopyNames, EveryAddressIsOneFileAndEveryPageShowsItsOwn) {
  TestServer server;
  std::string start = "<a href=\"x/index.html\">x</a><a href=\"y/index.html\">y</a>";
  for (const char* folder : {"x", "y"}) {
    server.serve(std::string("/") + folder + "/index.html", "<img src=\"logo.png\">");
    server.serve(std::string("/") + folder + "/logo.png", std::string("\x89PNG logo of ") + folder, "image/png");
  }
  for (int i = 0; i < 10; ++i) {
    const std::string page = "/p" + std::to_string(i) + ".html";
    start += "<a href=\"" + page + "\">p</a>";
    server.serve(page, "<img src=\"/shared/top.png\">");
  }
  server.serve("/index.html", start);
  server.serve("/shared/top.png", "\x89PNG shared", "image/png");

  SessionHarness h;
  ASSERT_TRUE(h.run(server.url("/index.html"), kPagesAndPictures, 1));
  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  const Reference x = reference_in(site / "index_1.html", "src");
  const Reference y = reference_in(site / "index_2.html", "src");
  // Which page took which name, and why, is in the download log.
  EXPECT_EQ(read_file(x.file), "\x89PNG logo of x") << x.value << "\n" << h.log(0);
  EXPECT_EQ(read_file(y.file), "\x89PNG logo of y") << y.value;
  for (int i = 0; i < 10; ++i) {
    const Reference top = reference_in(site / ("p" + std::to_string(i) + ".html"), "src");
    EXPECT_EQ(read_file(top.file), "\x89PNG shared") << top.value;
  }
  EXPECT_EQ(files_holding(site, "\x89PNG shared"), 1u) << "saved once, named by ten pages";
  EXPECT_EQ(server.request_count("/shared/top.png"), 1);
}

// The next session into the folder writes each address's file where the one
// before did, and a new address of the same name beside it.
TEST(CopyNames, ALaterSessionKeepsTheNamesOfTheOneBefore) {
  TestServer server;
  server.serve("/one.html", "<img src=\"/shared/top.png\"><img src=\"/a/logo.png\">");
  server.serve("/two.html", "<img src=\"/b/logo.png\"><img src=\"/shared/top.png\">");
  server.serve("/shared/top.png", "\x89PNG shared", "image/png");
  server.serve("/a/logo.png", "\x89PNG a", "image/png");
  server.serve("/b/logo.png", "\x89PNG b", "image/png");

  SessionHarness h;
  ASSERT_TRUE(h.run(server.url("/one.html"), kPagesAndPictures));
  ASSERT_TRUE(h.run(server.url("/two.html"), kPagesAndPictures));
  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  EXPECT_EQ(files_holding(site, "\x89PNG shared"), 1u);
  EXPECT_EQ(read_file(reference_in(site / "two.html", "src").file), "\x89PNG b");
  EXPECT_EQ(read_file(site / "picture" / "2_logo.png"), "\x89PNG a") << "the first session's logo stays";
  EXPECT_EQ(read_file(site / "picture" / "3_logo.png"), "\x89PNG b");
}

// A page saved by an earlier session is linked from a page saved later.
TEST(CopyNames, LinksReachPagesAnEarlierSessionSaved) {
  TestServer server;
  server.serve("/b.html", "<p>b</p>");
  server.serve("/a.html", "<a href=\"b.html#part\">b</a><a href=\"c.html\">c</a>");
  SessionHarness h;
  ASSERT_TRUE(h.run(server.url("/b.html"), kPagesAndPictures));
  ASSERT_TRUE(h.run(server.url("/a.html"), kPagesAndPictures));
  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  const std::string a = read_file(site / "a.html");
  EXPECT_NE(a.find("href=\"b.html#part\""), std::string::npos) << a;
  EXPECT_NE(a.find("href=\"" + server.url("/c.html") + "\""), std::string::npos) << "never saved: the address";
}

// A form (and the other places a browser goes to) in a page of a sub-folder:
// the pages lie flat in the site folder, so "../search.html" must be rewritten.
TEST(CopyNames, FormsAndLinksLeadToTheSavedPageOrTheAddress) {
  TestServer server;
  server.serve("/docs/p.html",
               "<form action=\"../search.html\"><input name=q></form><a href=\"../search.html\">s</a>"
               "<link rel=\"next\" href=\"../next.html\"><iframe src=\"frame.html\"></iframe>");
  server.serve("/search.html", "<p>search</p>");
  server.serve("/next.html", "<p>next</p>");
  server.serve("/docs/frame.html", "<p>frame</p>");

  SessionHarness h;
  ASSERT_TRUE(h.run(server.url("/docs/p.html"), kPagesAndPictures, 1));
  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  const Reference form = reference_in(site / "p.html", "action");
  EXPECT_EQ(form.value, "search.html");
  EXPECT_EQ(read_file(form.file), "<p>search</p>");
  EXPECT_EQ(reference_in(site / "p.html", "rel=\"next\" href").value, server.url("/next.html"))
      << "a page not saved keeps its address";
  EXPECT_EQ(reference_in(site / "p.html", "iframe src").value, server.url("/docs/frame.html"));
  EXPECT_EQ(server.request_count("/next.html"), 0) << "places the browser goes to are not fetched";
}

// A name written percent-encoded is saved as the site wrote it, and the raw
// and the encoded spelling are one page.
TEST(CopyNames, NamesAreSavedAsTheSiteWroteThemAndOnce) {
  TestServer server;
  server.serve("/index.html",
               "<a href=\"%E4%B8%AD%E6%96%87.html\">a</a><a href=\"中文.html\">b</a>"
               "<a href=\"A%20Basic%20Starting%20Point.html\">c</a><img src=\"%e5%9b%be.png\">");
  server.serve("/中文.html", "<p>zh</p>");
  server.serve("/A Basic Starting Point.html", "<p>basic</p>");
  server.serve("/图.png", "\x89PNG zh", "image/png");

  SessionHarness h;
  ASSERT_TRUE(h.run(server.url("/index.html"), kPagesAndPictures, 1));
  const fs::path site = h.site_folder(test::site_of(server.base_url()));
  EXPECT_EQ(read_file(site / "中文.html"), "<p>zh</p>");
  EXPECT_EQ(read_file(site / "A Basic Starting Point.html"), "<p>basic</p>");
  EXPECT_EQ(read_file(site / "picture" / "1_图.png"), "\x89PNG zh");
  EXPECT_EQ(server.request_count("/中文.html"), 1) << "two spellings, one page";
  EXPECT_FALSE(fs::exists(site / "中文_1.html"));
  // The references stay percent-encoded: they work from HTML, CSS and scripts.
  EXPECT_NE(read_file(site / "index.html").find("src=\"picture/1_%E5%9B%BE.png\""), std::string::npos)
      << read_file(site / "index.html");
}

// The site's own layout: folders and names as on the server, references
// relative to each file.
TEST(CopyNames, TheSitesOwnLayoutKeepsItsTree) {
  TestServer server;
  server.serve("/index.html", "<a href=\"a/\">a</a><a href=\"b/page.php?id=2\">b</a><img src=\"img/logo.png\">");
  server.serve("/a/",
               "<link rel=stylesheet href=\"../css/site.css\"><img src=\"logo.png\"><a href=\"../index.html\">up</a>");
  server.serve("/b/page.php", "<img src=\"../a/logo.png?v=3\">");
  server.serve("/css/site.css", "body{background:url(../img/bg.png)}", "text/css");
  server.serve("/img/bg.png", "\x89PNG bg", "image/png");
  server.serve("/img/logo.png", "\x89PNG top", "image/png");
  server.serve("/a/logo.png", "\x89PNG a", "image/png");

  SessionHarness h;
  ASSERT_TRUE(store_save_layout(h.ctx().paths.data_folder, SaveLayout::kSite));
  ASSERT_TRUE(h.run(server.url("/index.html"), kPagesAndPictures, 1));
  const std::string base = server.base_url();
  const fs::path host = h.save_root() / kBySiteFolder / base.substr(base.find("//") + 2);
  EXPECT_EQ(read_file(host / "img" / "logo.png"), "\x89PNG top");
  EXPECT_EQ(read_file(host / "a" / "logo.png"), "\x89PNG a");
  EXPECT_EQ(read_file(host / "a" / "logo@v=3.png"), "\x89PNG a");
  EXPECT_EQ(read_file(host / "img" / "bg.png"), "\x89PNG bg");
  EXPECT_EQ(read_file(host / "css" / "site.css"), "body{background:url(../img/bg.png)}");
  EXPECT_NE(read_file(host / "a" / "index.html").find("src=\"logo.png\""), std::string::npos);
  EXPECT_NE(read_file(host / "a" / "index.html").find("href=\"../index.html\""), std::string::npos)
      << "a link to a saved page names its file";
  EXPECT_NE(read_file(host / "b" / "page.php@id=2.html").find("src=\"../a/logo%40v%3D3.png\""), std::string::npos)
      << read_file(host / "b" / "page.php@id=2.html");
  EXPECT_NE(read_file(host / "index.html").find("href=\"a/index.html\""), std::string::npos)
      << read_file(host / "index.html");
  EXPECT_FALSE(fs::exists(h.save_root() / kByKindFolder));
}

}  // namespace
}  // namespace pagehaul
