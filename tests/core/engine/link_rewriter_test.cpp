#include "engine/link_rewriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/crawl_state.h"
#include "engine/matching.h"
#include "engine/output_file.h"
#include "support/temp_dir.h"

namespace pagehaul {
namespace {

// A heap copy of exactly the text and its terminator, so that a read past the
// terminator is seen by the address sanitizer.
std::unique_ptr<char[]> exact_buffer(const std::string& text) {
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
  return buffer;
}

struct Rewritten {
  int64_t answer = 0;
  std::string file;    // bytes on disk
  std::string buffer;  // the buffer after the call
};

class LinkRewriterTest : public ::testing::Test {
 protected:
  Rewritten rewrite(const std::string& text, RewriteMode mode) {
    auto buffer = exact_buffer(text);
    const auto path = tmp_ / ("out" + std::to_string(++files_));
    Rewritten result;
    {
      OutputFile out(path.string(), OutputFile::Mode::kBinary);
      EXPECT_TRUE(out.is_open());
      result.answer = rewrite_links(buffer.get(), out, mode, state_);
    }
    result.file = test::read_file(path);
    result.buffer = std::string(buffer.get(), text.size());
    return result;
  }

  std::vector<std::string> follow_on() {
    std::lock_guard lock(state_.list_lock);
    return state_.follow_on.entries(kSeparator);
  }

  test::TempDir tmp_;
  EngineState state_;
  int files_ = 0;
};

struct Case {
  const char* name;
  const char* page;
  const char* saved;
};

TEST_F(LinkRewriterTest, PageModePointsReferencesAtTheNumberedLocalCopies) {
  const Case cases[] = {
      {"absolute quoted address loses its path",
       R"(<img src="http://h/img/a.jpg">)", R"(<img src="picture\1_a.jpg">)"},
      {"pictures are numbered in page order",
       R"(<img src="a.gif"><img src='/x/b.png'><img src="c.JPEG">)",
       R"(<img src="picture\1_a.gif"><img src='picture\2_b.png'><img src="picture\3_c.JPEG">)"},
      {"url() and unquoted href",
       "background:url(b.png); <link href=style.css>",
       R"(background:url(picture\1_b.png); <link href=css\1_style.css>)"},
      {"each kind has its folder and its own counter",
       R"("s.mp3" "f.swf" "v.wmv" "x.zip" "y.js" "t.mid" "p.bmp")",
       R"("music\1_s.mp3" "flash\1_f.swf" "movie\1_v.wmv" "css\1_x.zip" "css\2_y.js" "music\2_t.mid" "picture\1_p.bmp")"},
      {"every video the link thread numbers is rewritten, in its order",
       R"(<a href="a.avi"> <a href="b.flv"> <a href="c.mov"> <a href="d.rm">)",
       R"(<a href="movie\1_a.avi"> <a href="movie\2_b.flv"> <a href="movie\3_c.mov"> <a href="movie\4_d.rm">)"},
      {"an extension followed by a letter or digit is none and uses no number",
       R"(<a href="page.jsp?id=1"> "x.json" "a.rmvb" "b.tiff" <script src="a.js">)",
       R"(<a href="page.jsp?id=1"> "x.json" "a.rmvb" "b.tiff" <script src="css\1_a.js">)"},
      {"a reference without a start is copied and uses no number",
       R"(see a.gif here <img src="b.gif">)", R"(see a.gif here <img src="picture\1_b.gif">)"},
      {"two extensions in one reference get both prefixes",
       R"(<img src="a.jpg?b.png">)", R"(<img src="picture\1_picture\2_a.jpg?b.png">)"},
      {"a reference behind FlashVars url= is none; elsewhere url= starts it",
       R"(<embed FlashVars="url=m.swf"> <a href="url=n.swf">)",
       R"(<embed FlashVars="url=m.swf"> <a href="url=flash\1_n.swf">)"},
      {"the query behind the extension is kept",
       R"(<img src="/i/pic.jpg?w=100">)", R"(<img src="picture\1_pic.jpg?w=100">)"},
      {"extension at the very end of the buffer", "src=a.js", R"(src=css\1_a.js)"},
      {"extension followed only by a dot at the end", "src=a.js.", "src=css\\1_a.js "},
      {"no listed extension", "<p>plain text, a.txt and b.html</p>", "<p>plain text, a.txt and b.html</p>"},
      {"empty attribute value and a lone dot", R"(<a href=""> . .. .jpg)", R"(<a href=""> . .. .jpg)"},
  };
  for (const auto& c : cases) {
    const Rewritten r = rewrite(c.page, RewriteMode::kPage);
    EXPECT_EQ(r.file, c.saved) << c.name;
    EXPECT_EQ(r.answer, static_cast<int64_t>(r.file.size())) << c.name;
  }
  EXPECT_TRUE(follow_on().empty());  // page mode never fills the follow-on list
}

TEST_F(LinkRewriterTest, DotsBehindAnExtensionAreBlankedInTheBufferToo) {
  struct Blank {
    const char* page;
    const char* buffer_after;
  };
  const Blank cases[] = {
      {R"("a.jpg.html")", R"("a.jpg     ")"},
      // Blanking reaches 24 bytes behind the extension: 20 bytes here.
      {R"("a.jpg.abcdefghijklmnopqrstuvwxyz")", "\"a.jpg                    tuvwxyz\""},
      // Only letters and digits after the dot are blanked.
      {R"("a.gif.x-y")", R"("a.gif  -y")"},
      // Blanked also where the reference has no start.
      {" a.css.bak ", " a.css     "},
  };
  for (const auto& c : cases) {
    const Rewritten r = rewrite(c.page, RewriteMode::kPage);
    EXPECT_EQ(r.buffer, c.buffer_after) << c.page;
  }
  EXPECT_EQ(rewrite(R"("a.jpg.html")", RewriteMode::kPage).file, R"("picture\1_a.jpg     ")");
}

TEST_F(LinkRewriterTest, NumbersArePrintedAsSigned16BitValues) {
  std::string page;
  for (int i = 0; i < 32769; ++i) page += R"("a.gif")";
  const Rewritten r = rewrite(page, RewriteMode::kPage);
  EXPECT_NE(r.file.find(R"("picture\32767_a.gif")"), std::string::npos);
  EXPECT_NE(r.file.find(R"("picture\-32768_a.gif")"), std::string::npos);
  EXPECT_EQ(r.file.rfind(R"("picture\-32767_a.gif")"), r.file.size() - std::strlen(R"("picture\-32767_a.gif")"));
}

TEST_F(LinkRewriterTest, CssModeNumbersPicturesByTheirFollowOnEntry) {
  const Rewritten r = rewrite(
      "body{background:url(x/p.gif)} .a{background:url(x/q.gif)} .b{background:url(x/p.gif)} "
      "@import url(more.css); i{background:url('../r.png')}",
      RewriteMode::kCss);
  // A picture met again gets the number its entry has, which is the number the
  // dispatcher saves it under; other kinds keep their kind folder prefix.
  EXPECT_EQ(r.file,
            "body{background:url(1_p.gif)} .a{background:url(2_q.gif)} .b{background:url(1_p.gif)} "
            "@import url(css\\1_more.css); i{background:url('3_r.png')}");
  EXPECT_EQ(follow_on(), (std::vector<std::string>{"x/p.gif", "x/q.gif", "../r.png"}));

  // A second CSS file of the same page continues behind the first one's entries and
  // compares whole entries ("p.gif" is not "x/p.gif").
  const Rewritten second = rewrite("a{background:url(p.gif)} b{background:url(x/q.gif)}", RewriteMode::kCss);
  EXPECT_EQ(second.file, "a{background:url(4_p.gif)} b{background:url(2_q.gif)}");
  EXPECT_EQ(follow_on(), (std::vector<std::string>{"x/p.gif", "x/q.gif", "../r.png", "p.gif"}));
}

TEST_F(LinkRewriterTest, CssModePictureWithoutRoomInTheFollowOnListStillGetsAPrefix) {
  // Entries of up to 511 bytes are kept; a longer reference is not listed, so the
  // dispatcher never stops at it, and gets the number 0, which no listed picture has.
  const std::string path511(511 - std::strlen("/p.gif"), 'd');
  const std::string path512(512 - std::strlen("/q.gif"), 'e');
  const Rewritten r =
      rewrite("a{background:url(" + path512 + "/q.gif)} b{background:url(" + path511 + "/p.gif)}", RewriteMode::kCss);
  EXPECT_EQ(r.file, "a{background:url(0_q.gif)} b{background:url(1_p.gif)}");
  EXPECT_EQ(follow_on(), (std::vector<std::string>{path511 + "/p.gif"}));

  // A full list refuses further entries; the later references still get a prefix.
  {
    std::lock_guard lock(state_.list_lock);
    state_.follow_on.clear();
    while (state_.follow_on.append(std::string(500, 'f') + ".gif" + kSeparator)) {
    }
    while (state_.follow_on.append(std::string("f.gif") + kSeparator)) {
    }
  }
  const std::string full = state_.follow_on.bytes();
  const Rewritten refused = rewrite("a{background:url(x/new.gif)} b{background:url(x.js)}", RewriteMode::kCss);
  EXPECT_EQ(refused.file, "a{background:url(0_new.gif)} b{background:url(css\\1_x.js)}");
  EXPECT_TRUE(state_.follow_on.bytes() == full);
}

TEST_F(LinkRewriterTest, ConcurrentCssRewritesAgreeWithTheFollowOnList) {
  // Several workers rewrite CSS files of one page at once; every number written must
  // name the list entry of that picture.
  constexpr int kWorkers = 4;
  std::vector<std::string> outputs(kWorkers);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkers; ++w) {
    threads.emplace_back([&, w] {
      std::string css;
      for (int i = 0; i < 30; ++i) css += "u{background:url(s" + std::to_string((i * (w + 1)) % 37) + "/p.gif)}\n";
      auto buffer = exact_buffer(css);
      const auto path = (tmp_ / ("css" + std::to_string(w))).string();
      {
        OutputFile out(path, OutputFile::Mode::kBinary);
        EXPECT_GT(rewrite_links(buffer.get(), out, RewriteMode::kCss, state_), 0);
      }
      outputs[w] = test::read_file(path);
    });
  }
  for (auto& t : threads) t.join();

  const std::vector<std::string> entries = follow_on();
  for (int w = 0; w < kWorkers; ++w) {
    for (int i = 0; i < 30; ++i) {
      const std::string entry = "s" + std::to_string((i * (w + 1)) % 37) + "/p.gif";
      int number = 0;
      for (std::size_t k = 0; k < entries.size(); ++k)
        if (entries[k] == entry) number = static_cast<int>(k) + 1;
      ASSERT_GT(number, 0) << entry;
      EXPECT_NE(outputs[w].find("url(" + std::to_string(number) + "_p.gif)"), std::string::npos) << entry;
    }
  }
}

TEST_F(LinkRewriterTest, AFailedWriteAnswersZero) {
  // Never opened: every write stores nothing.
  {
    OutputFile closed;
    auto buffer = exact_buffer(R"(<img src="a.gif">)");
    EXPECT_EQ(rewrite_links(buffer.get(), closed, RewriteMode::kPage, state_), 0);
  }
  // A device that is always full: pieces larger than the file's own buffer fail at
  // once, in front of a reference, as the prefix stream goes on, and at the end.
  const std::string big(64 * 1024, 'x');
  const std::string pages[] = {big + R"(<img src="a.gif">)", R"(<img src="a.gif">)" + big, big};
  for (const auto& page : pages) {
    OutputFile full("/dev/full", OutputFile::Mode::kBinary);
    ASSERT_TRUE(full.is_open());
    auto buffer = exact_buffer(page);
    EXPECT_EQ(rewrite_links(buffer.get(), full, RewriteMode::kPage, state_), 0);
  }
}

}  // namespace
}  // namespace pagehaul
