#include "engine/matching.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace pagehaul {
namespace {

struct PrefixCase {
  const char* subject;
  const char* list;
  int32_t expected;
};

TEST(PrefixMatch, AnswersLengthExactOrNothing) {
  const PrefixCase cases[] = {
      {"http://", kSchemeList, -1},
      {"http://a", kSchemeList, 7},
      {"HTTPS://a", kSchemeList, 8},  // "http://" fails at its fifth byte first
      {"ftp://a", kSchemeList, 0},
      {"", kSchemeList, 0},
      {"src=a.jpg", kLinkAttributeList, 4},
      {"href =x", kLinkAttributeList, 6},
      {"xsrc=a.jpg", kLinkAttributeList, 0},  // the trailing empty alternative ends with 0
      {"jpg", kPictureExtensionList, -1},
      {"jpgx", kPictureExtensionList, 3},
      {"JPEG", kPictureExtensionList, -1},
      {"jp", kPictureExtensionList, 0},
      {"\003a", "\003a", 0},  // a leading separator is an empty alternative
      {"ab", "a\003\003b", 1},
      {"bc", "a\003\003b", 0},  // stops at the empty alternative before "b"
      {"\xc4\xe3", "\xe4\xe3", 0},  // bytes of 0x80 and above are never folded
  };
  for (const auto& c : cases) EXPECT_EQ(prefix_match(c.subject, c.list), c.expected) << c.subject;
  EXPECT_EQ(prefix_match(nullptr, kSchemeList), 0);
  EXPECT_EQ(prefix_match("abc", nullptr), 0);
}

TEST(FirstMatch, EarliestPositionWinsThenListOrder) {
  struct Case {
    const char* text;
    const char* list;
    int position;  // -1 none
    int32_t length;
  };
  const Case cases[] = {
      {"x.rmvb", kVideoList, 1, 3},       // ".rm" is listed before ".rmvb"
      {"a.GIF b.jpg", kPictureList, 1, 4},  // earliest position beats list order
      {"a.jp", kPictureList, -1, 99},     // may not run past the end of the text
      {"<A HREF=x", kAnchorList, 0, 8},
      {"nothing here", kMusicList, -1, 99},
      {"a.JPEG", kPictureList, 1, 5},
  };
  for (const auto& c : cases) {
    int32_t length = 99;
    const char* found = find_first_match(c.text, c.list, &length);
    if (c.position < 0) {
      EXPECT_EQ(found, nullptr) << c.text;
    } else {
      ASSERT_NE(found, nullptr) << c.text;
      EXPECT_EQ(found - c.text, c.position) << c.text;
    }
    EXPECT_EQ(length, c.length) << c.text;
  }
  EXPECT_EQ(find_first_match("", kPictureList), nullptr);
  EXPECT_EQ(find_first_match("a.jpg", ""), nullptr);
  EXPECT_NE(find_first_match("a.jpg", kPictureList, nullptr), nullptr);
}

TEST(FindNocase, FoldsAsciiLettersOnly) {
  const char text[] = "xxabcxx";
  EXPECT_EQ(find_nocase(text, "ABC"), text + 2);
  EXPECT_EQ(find_nocase("xxab", "ABC"), nullptr);
  EXPECT_EQ(find_nocase("", "a"), nullptr);
  EXPECT_EQ(find_nocase("a", ""), nullptr);
}

TEST(ReferenceStart, FindsQuoteParenOrAttribute) {
  struct Case {
    const char* buffer;
    const char* extension;  // located with strstr
    const char* expected_start;  // the reference text from its start; nullptr = not found
  };
  const Case cases[] = {
      {"<img src=\"http://h/a.jpg\">", ".jpg", "http://h/a.jpg\">"},
      {"background:url(b.png)", ".png", "b.png)"},
      {"<img src=a.gif>", ".gif", "a.gif>"},
      {"<img src =a.gif>", ".gif", nullptr},  // the space stops the scan before "src ="
      {"see a.gif here", ".gif", nullptr},  // a space ends the scan
      {"a.gif", ".gif", nullptr},            // runs past the first byte
      {"x='p/q.css'", ".css", "p/q.css'"},
      {"\xb0\xa1.gif", ".gif", nullptr},    // a byte of 0x80 and above ends the scan
  };
  for (const auto& c : cases) {
    const char* match = std::strstr(c.buffer, c.extension);
    ASSERT_NE(match, nullptr);
    const char* start = reference_start(c.buffer, match);
    if (!c.expected_start) {
      EXPECT_EQ(start, nullptr) << c.buffer;
    } else {
      ASSERT_NE(start, nullptr) << c.buffer;
      EXPECT_STREQ(start, c.expected_start) << c.buffer;
    }
  }
}

}  // namespace
}  // namespace pagehaul
