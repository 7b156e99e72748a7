#include "index/page_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/page_text.h"

namespace pagehaul {
namespace {

struct ReadCase {
  const char* name;
  std::string page;
  const char* title;
  const char* text;   // expected inside the text
  const char* never;  // never in the text ("" for none)
};

TEST(ReadPageContent, TitleAndTextAsUtf8) {
  const ReadCase cases[] = {
      {"utf-8", "<title> 配置 &amp; 端口 </title><p>防火墙规则", "配置 & 端口", "防火墙规则", ""},
      {"numeric references in the title", "<title>&#38450;&#x706B;&#22681;</title>x", "防火墙", "x", ""},
      {"gb2312 declared", "<meta charset=gb2312><title>\xC8\xED\xBC\xFE</title>\xB0\xFC", "软件", "包", ""},
      {"gbk undeclared", "<title>\xC8\xED\xBC\xFE</title>", "软件", "", ""},
      {"latin-1 declared", "<meta charset=\"iso-8859-1\"><p>caf\xE9", "", "café", ""},
      {"script and style left out", "<style>p{}</style><script>var s='秘密';</script>正文", "", "正文", "秘密"},
      // The 文本 extraction stops at an unclosed script or a stray '&'; the
      // index still gets the words before and around it.
      {"stray ampersand", "<p>AT&T 防火墙 and more", "", "防火墙", ""},
      {"unclosed script", "<p>前言</p><script>var x = 1;", "", "前言", "var x"},
      {"marks used by snippets dropped", "<p>a\x01z\x02y", "", "azy", "\x01"},
      {"no title", "<p>only text", "", "only text", ""},
      {"title in upper case after a look-alike tag", "<TITLEBAR>x</TITLEBAR><TITLE lang=zh>配置</Title>正文", "配置",
       "正文", ""},
      {"title past the first 16 KiB not looked for", std::string(16384, ' ') + "<title>迟到</title>正文", "", "正文",
       ""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PageContent content = read_page_content(c.page);
    EXPECT_EQ(content.title, c.title);
    EXPECT_NE(content.text.find(c.text), std::string::npos) << content.text;
    if (*c.never) {
      EXPECT_EQ(content.text.find(c.never), std::string::npos) << content.text;
    }
  }
}

TEST(ReadPageContent, TextIsTheTextKindsExtraction) {
  // What the 文本 kind writes for the page is what the index keeps.
  const char* page = "<title>t</title><p>一<br>二</p><table><tr><td>三</td></tr></table>";
  std::string written;
  ASSERT_TRUE(extract_page_text(page, written));
  EXPECT_EQ(read_page_content(page).text, written);
}

TEST(ReadPageContent, TakesAHandedInTextOnlyWhereBothExtractionsReadTheSameCharacters) {
  struct Case {
    const char* name;
    std::string page;
    bool taken;
  };
  const Case cases[] = {
      {"utf-8", "<title>配置</title><p>防火墙", true},
      {"gbk: the text thread's text is in the page's charset", "<meta charset=gbk><title>\xC8\xED</title>\xB0\xFC",
       false},
      {"byte-order mark", "\xEF\xBB\xBF<title>配置</title><p>防火墙", false},
      {"zero byte: the text thread reads past it", std::string("<title>t</title>前\0后", 23), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageContent content = read_page_content(c.page, "给定的\x01文本");
    EXPECT_EQ(content.text_given, c.taken);
    EXPECT_FALSE(content.title.empty());
    if (c.taken) {
      EXPECT_EQ(content.text, "给定的文本");  // cleaned as any text
    } else {
      EXPECT_EQ(content.text, read_page_content(c.page).text);
    }
  }
}

TEST(ReadPageContent, DropsEveryControlByteButLineFeedAndTabWhereverItStands) {
  // Every byte below 0x80, at every place of a text longer than the eight
  // bytes the clean-up reads at once, next to Chinese and English.
  const std::string base = "防火墙 rules\tand\nlines 规则";
  for (int byte = 0; byte < 0x80; ++byte) {
    for (std::size_t at = 0; at <= base.size(); ++at) {
      std::string text = base;
      text.insert(at, 1, static_cast<char>(byte));
      std::string expected;
      for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 0x20 && u != 0x7F) || c == '\n' || c == '\t') expected += c;
      }
      SCOPED_TRACE(testing::Message() << "byte " << byte << " at " << at);
      EXPECT_EQ(read_page_content("<title>t</title><p>x", text).text, expected);
    }
  }
}

TEST(PageAsUtf8, LeavesUtf8AloneAndDropsItsMark) {
  EXPECT_EQ(page_as_utf8("\xEF\xBB\xBF防火墙"), "防火墙");
  EXPECT_EQ(page_as_utf8("<meta charset=gbk>防火墙"), "<meta charset=gbk>防火墙");  // declared wrongly, but UTF-8
}

}  // namespace
}  // namespace pagehaul
