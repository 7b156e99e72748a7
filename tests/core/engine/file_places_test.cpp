/*
 * Checks where pages, texts, stylesheets and other files are placed below the save root, and how
 * one saved file refers to another. Each table row goes through place_of, which picks the
 * FilePlaces call, and expect_places, which compares the answer with the full expected path.
 */
#include "engine/file_places.h"

#include <gtest/gtest.h>

#include <string>

#include "base/save_tree.h"
#include "engine/name_book.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

enum class What { kPage, kText, kFile, kStylesheet };

struct Case {
  const char* url;
  What what;
  const char* place;  // below 穗禾网站保存
};

// Turns a row into the call it tests. Both file kinds use the same call; the stylesheet row sets
// its first flag, and style.php then comes out as style.php.css.
std::string place_of(const FilePlaces& places, const Case& c) {
  switch (c.what) {
    case What::kPage:
      return places.page(c.url);
    case What::kText:
      return places.text(c.url, {});
    case What::kFile:
      return places.file(c.url, FileClass::kPicture, false, false);
    case What::kStylesheet:
      return places.file(c.url, FileClass::kSupport, true, false);
  }
  return {};
}

void expect_places(SaveLayout layout, const std::vector<Case>& cases) {
  test::TempDir dir;
  EffectiveSettings settings;
  settings.save_root.set(dir.str());
  settings.layout = layout;
  // One book serves the whole table, so rows are not independent: a name given to an earlier row
  // can change what a later one gets.
  NameBook book;
  const FilePlaces places{book, settings, "h"};
  const std::string folder = dir.str() + "/" + kBySiteFolder + "/";
  for (const Case& c : cases) EXPECT_EQ(place_of(places, c), folder + c.place) << c.url;
}

TEST(FilePlaces, TheSitesOwnLayoutKeepsItsFoldersAndNames) {
  // The query joins the name after an @, ahead of a file's extension: a.png?v=3 becomes a@v=3.png.
  // A slash inside the query is written %2F and an escaped .. stays escaped, since decoded they
  // would add or climb a folder.
  expect_places(SaveLayout::kSite, {
                                       {"http://h:8080/", What::kPage, "h:8080/index.html"},
                                       {"http://h/docs/", What::kPage, "h/docs/index.html"},
                                       {"http://h/a/about", What::kPage, "h/a/about.html"},
                                       {"http://h/a/b.php?x=1", What::kPage, "h/a/b.php@x=1.html"},
                                       {"http://h/a/B.HTM", What::kPage, "h/a/B.HTM"},
                                       {"http://h/a/B.HTM", What::kText, "h/a/B.txt"},
                                       {"http://h/s/main.css", What::kStylesheet, "h/s/main.css"},
                                       {"http://h/s/style.php", What::kStylesheet, "h/s/style.php.css"},
                                       {"http://h/i/a.png?v=3", What::kFile, "h/i/a@v=3.png"},
                                       {"http://h/a.js?p=/x", What::kFile, "h/a@p=%2Fx.js"},
                                       {"http://h//i//b.png", What::kFile, "h/i/b.png"},
                                       {"http://h/%E4%B8%AD%E6%96%87/A%20B.png", What::kFile, "h/中文/A B.png"},
                                       {"http://h/x/%2E%2E/c.png", What::kFile, "h/x/%2E%2E/c.png"},
                                       {"http://u:p@h/i/c.png", What::kFile, "h/i/c.png"},
                                       {"http://xn--bcher-kva.example/b.png", What::kFile, "bücher.example/b.png"},
                                   });
}

TEST(FilePlaces, TheKindsLayoutNumbersFilesInTheSiteFolder) {
  // Row order matters. The first x.php becomes x.htm and the one from another folder x_1.htm. Two
  // addresses ending in logo.png get 1_ and 2_, and asking for the first again returns 1_, not a
  // third number. The css folder counts from 1 on its own.
  expect_places(SaveLayout::kKinds, {
                                        {"http://h/p/%E4%B8%AD%E6%96%87.html", What::kPage, "h/中文.html"},
                                        {"http://h/x.php?a=1", What::kPage, "h/x.htm"},
                                        {"http://h/dir/", What::kPage, "h/网页.htm"},
                                        {"http://h/other/x.php?a=2", What::kPage, "h/x_1.htm"},
                                        {"http://h/a/b.html", What::kText, "h/text/b.txt"},
                                        {"http://h/a/logo.png", What::kFile, "h/picture/1_logo.png"},
                                        {"http://h/b/logo.png", What::kFile, "h/picture/2_logo.png"},
                                        {"http://h/a/logo.png", What::kFile, "h/picture/1_logo.png"},
                                        {"http://h/s/style.php", What::kStylesheet, "h/css/1_style.php.css"},
                                    });
}

TEST(FilePlaces, ReferencesBetweenSavedFiles) {
  // One step up from h/a reaches h, then c; the space is escaped because the result is a URL
  // reference, not a path.
  EXPECT_EQ(reference_between("/r/s/h/a/b.html", "/r/s/h/c/d e.png"), "../c/d%20e.png");
  EXPECT_EQ(reference_between("/r/s/h/index.html", "/r/s/h/css/1_a.css"), "css/1_a.css");
  EXPECT_EQ(reference_between("/r/s/h/css/1_a.css", "/r/s/h/css/2_p.gif"), "2_p.gif");
  EXPECT_EQ(reference_between("/r/s/h/a.html", "/r/s/cdn/x.js"), "../cdn/x.js");
}

}  // namespace
}  // namespace pagehaul
