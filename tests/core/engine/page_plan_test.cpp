/*
 * Follows a page's references from its markup to the files saved beside it, one step at a time:
 * finding them, resolving them to absolute addresses, giving each fetched file a numbered place,
 * and writing the new reference back into the page or stylesheet. The planning tests use real file
 * paths below a temporary save root, and plans made with one SiteNaming share its name book, so
 * the order of the calls decides which number a file gets. The last tests cover which links stay
 * on the site and how relative paths between saved files are formed.
 */
#include "engine/page_plan.h"

#include <gtest/gtest.h>

#include "base/save_tree.h"
#include "engine/html_references.h"
#include "engine/link_thread.h"
#include "engine/name_book.h"
#include "engine/saved_page_links.h"
#include "engine/url_resolve.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

// Drops role and hint, so a table can compare just the texts in the order they were found.
std::vector<std::string> values(const std::vector<FoundReference>& refs) {
  std::vector<std::string> out;
  for (const auto& r : refs) out.push_back(r.value);
  return out;
}

TEST(HtmlReferences, FindsWhatLoadsAndWhatIsFollowedOnly) {
  struct Case {
    const char* page;
    std::vector<std::string> found;
  };
  // Each row gives the whole list, so an extra hit fails as surely as a missed one. In the srcset
  // row a comma splits candidates only after a descriptor: "a.png 1x, b,c.png 2x" holds two
  // addresses, the second being "b,c.png".
  const Case cases[] = {
      {"<img src=a.gif><img src='b.gif'><img SRC = \"c.gif\">", {"a.gif", "b.gif", "c.gif"}},
      {"<a class=\"ref\" href=\"x.html\">x</a><area href=y.html>", {"x.html", "y.html"}},
      {"<p>see a.gif and 'Node.js</p><p id=\"v.ram\">", {}},
      {"<!-- <img src=\"hidden.gif\"> --><script>var s = '<img src=\"x.gif\">';</script><img src=after.gif>",
       {"after.gif"}},
      // A script that sets a stylesheet names it whole; other strings stay text.
      {"<script>l.setAttribute(\"href\", \"style/offline.css\"); if (x == \"minus.png\") y('a b.css');</script>",
       {"style/offline.css"}},
      {"<textarea><img src=t.gif></textarea><title>a.gif</title>", {}},
      {"<img srcset=\"a.png 1x, b,c.png 2x\" src=\"d.png\">", {"a.png", "b,c.png", "d.png"}},
      {"<img data-src=\"lazy.jpg\"><video poster=p.jpg><object data=m.swf></object>", {"lazy.jpg", "p.jpg", "m.swf"}},
      {"<link rel=\"alternate stylesheet\" href=s.css><link rel=next href=n.html><link rel=icon href=f.ico>",
       {"s.css", "n.html", "f.ico"}},
      {"<form action=s.html><button formaction=b.html><iframe src=f.html></iframe><frame src=g.html>"
       "<meta http-equiv=Refresh content=\"0;URL='r.html'\"><meta name=x content=y.html><input type=image src=i.png>",
       {"s.html", "b.html", "f.html", "g.html", "r.html", "i.png"}},
      {"<param name=\"movie\" value=\"m.swf\"><param name=quality value=high>", {"m.swf"}},
      {"<div style=\"background:url(&quot;q.png&quot;)\">", {"q.png"}},
      {"<style>/* url(no.gif) */ a{background:url( s.gif )} b{content:\"url(no2.gif)\"} @import 'i.css';</style>",
       {"s.gif", "i.css"}},
      {"<a href=\"p.php?a=1&amp;b=2\">", {"p.php?a=1&b=2"}},
      {"<img src=\"unterminated", {"unterminated"}},
  };
  for (const auto& c : cases) EXPECT_EQ(values(scan_html(c.page).references), c.found) << c.page;
  EXPECT_EQ(scan_html("<base href=\"http://h/b/\"><img src=x.gif>").base_href, "http://h/b/");
}

TEST(HtmlReferences, PlacesTheBrowserGoesToAreNotLoads) {
  const HtmlReferences found = scan_html(
      "<form action=s.html></form><iframe src=f.html></iframe><link rel=prev href=p.html>"
      "<meta http-equiv=refresh content=\"5; url=r.html\"><link rel=preload as=style href=x>"
      "<link rel=modulepreload href=m.mjs><a href=a.html>");
  std::vector<std::pair<std::string, ReferenceRole>> got;
  for (const auto& r : found.references) got.emplace_back(r.value, r.role);
  using R = ReferenceRole;
  // The list follows the order of the markup, and the role comes from the element and its rel:
  // link rel=prev is navigation, while rel=preload and rel=modulepreload are loads.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, ReferenceRole>>{{"s.html", R::kNavigate},
                                                                     {"f.html", R::kNavigate},
                                                                     {"p.html", R::kNavigate},
                                                                     {"r.html", R::kNavigate},
                                                                     {"x", R::kLoad},
                                                                     {"m.mjs", R::kLoad},
                                                                     {"a.html", R::kAnchor}}));
  // The indexes rest on the order checked above. The address "x" has no extension, so its kind has
  // to come from as=style.
  EXPECT_EQ(found.references[4].hint, ReferenceHint::kStylesheet);
  EXPECT_EQ(found.references[5].hint, ReferenceHint::kScript);
}

TEST(UrlResolve, FollowsRfc3986) {
  const std::string base = "http://h/qtcore/style/offline.css";
  struct Case {
    const char* reference;
    const char* expected;  // nullptr: nothing to fetch
  };
  // Dot segments are taken from the folder of the base: "../images/b.png" drops offline.css, then
  // style, and ends in /qtcore/images. A query alone keeps the base's file name. A fragment stays
  // on a resolved address, but a fragment alone is nothing to fetch.
  const Case cases[] = {
      {"../images/b.png", "http://h/qtcore/images/b.png"},
      {"//cdn.example/x.js", "http://cdn.example/x.js"},
      {"/a/./b/../c.png", "http://h/a/c.png"},
      {"?v=2", "http://h/qtcore/style/offline.css?v=2"},
      {"  d.png\n", "http://h/qtcore/style/d.png"},
      {"a b.png", "http://h/qtcore/style/a%20b.png"},
      {"x.png#frag", "http://h/qtcore/style/x.png#frag"},
      {"#top", nullptr},
      {"", nullptr},
      {"mailto:a@b", nullptr},
      {"javascript:void(0)", nullptr},
      {"data:image/png;base64,AAAA", nullptr},
      {"ftp://h/x", nullptr},
  };
  for (const auto& c : cases) {
    // The fallback text "(none)" lets an unresolved reference fail as a readable mismatch in its
    // row.
    const auto got = resolve_url(base, c.reference);
    if (c.expected)
      EXPECT_EQ(got.value_or("(none)"), c.expected) << c.reference;
    else
      EXPECT_FALSE(got.has_value()) << c.reference;
  }
  // Only the path counts, in lower case: the ".gif" in the query and the ".css" in the fragment
  // must not decide the kind.
  EXPECT_EQ(url_extension("http://h/a/B.PNG?x=1.gif#y.css"), "png");
  EXPECT_EQ(url_file_name("http://h/a/"), "");
}

// A save root with the site folder "h" and the book that names its files.
struct SiteNaming {
  test::TempDir dir;
  EffectiveSettings settings;
  NameBook book;
  std::shared_ptr<const FilePlaces> places;
  // The save root is set before the places are built from the settings.
  SiteNaming() {
    settings.save_root.set(dir.str());
    places = std::make_shared<const FilePlaces>(FilePlaces{book, settings, "h"});
  }
  std::string site() const { return dir.str() + "/" + kBySiteFolder + "/h"; }
  // Takes the temporary folder's changing name out of a place, so tests can expect fixed texts
  // such as "picture/1_a.gif".
  std::string below_site(const std::string& path) const { return relative_path(site(), path); }
};

TEST(PagePlan, OneNumberPerDistinctFileChosenKindsOnly) {
  SiteNaming naming;
  const std::string page =
      "<img src=a.gif><img src=/p/a.gif><img src=b.png><a href=s.mp3>s</a><img src=a.gif#x>"
      "<script src=app.js></script><a href=next.html#s1>n</a><a href=next.html>n</a><img src=c.gif>";
  // With the first and third switches on, pictures and files of the css folder are planned; s.mp3
  // is not, and its reference becomes the full address.
  const auto plan =
      plan_page(page, "http://h/p/index.html", {1, 0, 1, 0, 0, 0}, naming.places, naming.site() + "/index.html");
  std::vector<std::string> places;
  for (const auto& f : plan->files) places.push_back(naming.below_site(f.place));
  // Each folder counts for itself, in order of first appearance: app.js is css/1 although two
  // pictures come before it.
  EXPECT_EQ(places,
            (std::vector<std::string>{"picture/1_a.gif", "picture/2_b.png", "css/1_app.js", "picture/3_c.gif"}));
  // The two anchors differ only in "#s1", so they give one link, without the fragment. The page
  // edits below keep the fragment, so the jump within the target still works.
  EXPECT_EQ(plan->links, std::vector<std::string>{"http://h/p/next.html"});
  EXPECT_EQ(apply_edits(page, plan->page_edits),
            "<img src=picture/1_a.gif><img src=picture/1_a.gif><img src=picture/2_b.png>"
            "<a href=http://h/p/s.mp3>s</a><img src=picture/1_a.gif#x>"
            "<script src=css/1_app.js></script><a href=http://h/p/next.html#s1>n</a><a href=http://h/p/next.html>n</a>"
            "<img src=picture/3_c.gif>");
}

// Pages of one site share its folder: a file is numbered once for the site,
// so two different files of one name never overwrite each other, and a file
// every page names is one file.
TEST(PagePlan, NumbersBelongToTheSiteFolderNotThePage) {
  SiteNaming naming;
  // The markup is the same for each page, but "logo.png" resolves against the page's folder while
  // "/shared/top.png" is one address for the whole host.
  auto plan_of = [&](const std::string& url, const std::string& path) {
    return plan_page("<img src=logo.png><img src=/shared/top.png>", url, {1, 0, 1, 0, 0, 0}, naming.places,
                     naming.site() + "/" + path);
  };
  const auto x = plan_of("http://h/x/index.html", "index.html");
  const auto y = plan_of("http://h/y/index.html", "index_1.html");
  ASSERT_EQ(x->files.size(), 2u);
  ASSERT_EQ(y->files.size(), 2u);
  EXPECT_NE(x->files[0].place, y->files[0].place) << "x/logo.png and y/logo.png are two files";
  EXPECT_EQ(x->files[1].place, y->files[1].place) << "one address, one file";
  // Planning a page again must find the place already in the book, not take a new number.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(plan_of("http://h/z/p.html", "p.html")->files[1].place, x->files[1].place);
  // The logo is the first reference, so its edit also fits this shortened markup. Its number is 3
  // because page x took 1 for its own logo and 2 for top.png.
  EXPECT_EQ(apply_edits("<img src=logo.png>", {y->page_edits[0]}), "<img src=picture/3_logo.png>");
}

// Places the browser goes to are rewritten (to the address, until the end of
// the session links them to saved pages) but never fetched with the page.
TEST(PagePlan, FormsFramesAndLinksAreAddressesNotFiles) {
  SiteNaming naming;
  // The rel=next link names a .png on purpose: the role decides, not the extension, so it gets an
  // address and no file.
  const std::string page =
      "<form action=\"../search.html\"></form><link rel=next href=b.png><iframe src=f.html></iframe>"
      "<link rel=preload as=font href=../f.woff2><meta http-equiv=refresh content=\"3; url=../new.html\">";
  const auto plan = plan_page(page, "http://h/d/p.html", {1, 0, 1, 0, 0, 0}, naming.places, naming.site() + "/p.html");
  ASSERT_EQ(plan->files.size(), 1u);
  EXPECT_EQ(plan->files[0].url, "http://h/f.woff2");
  EXPECT_EQ(apply_edits(page, plan->page_edits),
            "<form action=\"http://h/search.html\"></form><link rel=next href=http://h/d/b.png>"
            "<iframe src=http://h/d/f.html></iframe><link rel=preload as=font href=css/1_f.woff2>"
            "<meta http-equiv=refresh content=\"3; url=http://h/new.html\">");
  // The form, frame, refresh and rel=next targets are rewritten, yet none is listed as a link to
  // follow; in this plan there is no anchor.
  EXPECT_TRUE(plan->links.empty());
}

TEST(PagePlan, ReferencesAreEscapedForWhereTheyStand) {
  // The flag chooses HTML escaping, where "&" becomes "&amp;". Without it "&" stays, and
  // parentheses are percent-encoded because a bare ")" would end an unquoted url() in a
  // stylesheet.
  EXPECT_EQ(reference_text("http://h/a?x=1&y=\"2\"", true), "http://h/a?x=1&amp;y=%222%22");
  EXPECT_EQ(reference_text("http://h/a(1).png?x&y", false), "http://h/a%281%29.png?x&y");
  // The argument is a path on disk, so its "%" is a plain character and becomes "%25"; left alone,
  // a browser would decode "%20" and look for a name with a space.
  EXPECT_EQ(local_reference("picture/3_a%20b 中.png"), "picture/3_a%2520b%20%E4%B8%AD.png");
}

TEST(PagePlan, FollowOnFilesAreNumberedOnceEach) {
  SiteNaming naming;
  // The empty page plans no files, so whatever the plan holds later came from the stylesheets.
  auto plan = plan_page("", "http://h/index.html", {1, 0, 0, 0, 0, 0}, naming.places, naming.site() + "/index.html");
  const std::string css = "a{background:url(x/p.gif)} b{background:url(x/q.gif)} c{background:url('x/p.gif')}";
  const std::string sheet = naming.site() + "/css/1_main.css";
  EXPECT_EQ(rewrite_stylesheet(css, "http://h/s/main.css", sheet, *plan),
            "a{background:url(1_p.gif)} b{background:url(2_q.gif)} c{background:url('1_p.gif')}");
  // A second stylesheet naming the same picture shares its file and number.
  EXPECT_EQ(rewrite_stylesheet("d{background:url(/s/x/p.gif)}", "http://h/other.css", sheet, *plan),
            "d{background:url(1_p.gif)}");
  // Each file is handed out once, and null ends the loop: four references in two sheets leave two
  // files to fetch.
  std::vector<std::string> dispatched;
  while (PlannedFile* f = plan->next_undispatched()) dispatched.push_back(f->url);
  EXPECT_EQ(dispatched, (std::vector<std::string>{"http://h/s/x/p.gif", "http://h/s/x/q.gif"}));
  EXPECT_FALSE(plan->claim_dispatcher()) << "nothing left to hand out";
}

TEST(LinkQueueing, TheSiteRuleAdmitsOnlyItsSite) {
  const std::vector<std::string> links = {"http://a.example.com/x.html", "http://other.org/y.html",
                                          "http://a.example.com/", "http://a.example.com/dir/z.html"};
  // "a.example.com" counts as part of "example.com". The bare root address is left out although
  // its host matches.
  EXPECT_EQ(same_site_links(links, "example.com", "http://a.example.com/dir/page.html"),
            (std::vector<std::string>{"http://a.example.com/x.html", "http://a.example.com/dir/z.html"}));
  EXPECT_TRUE(same_site_links(links, "", "http://a.example.com/dir/page.html").empty())
      << "an empty site name admits nothing";
}

TEST(SavedPageLinks, RelativePaths) {
  // The first argument is the folder the reference starts from, not a file: from /s/site/text one
  // step up reaches a.html.
  EXPECT_EQ(relative_path("/s/site", "/s/site/a.html"), "a.html");
  EXPECT_EQ(relative_path("/s/site/text", "/s/site/a.html"), "../a.html");
  EXPECT_EQ(relative_path("/s/one", "/s/two/b.html"), "../two/b.html");
}

}  // namespace
}  // namespace pagehaul
