#include "base/matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace pagehaul {
namespace {

// Lists of the shapes the matchers must handle: one that ends with an empty
// alternative, alternatives with blanks, quotes and a lone blank.
constexpr char kLinkAttributeList[] = "href=\003href =\003src=\003src =\003";
constexpr char kAnchorList[] = "<a href=\003<a href = ";
constexpr char kAddressEndList[] = "\"\003>\003'\003 ";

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
      {"bc", "a\003\003b", 0},      // stops at the empty alternative before "b"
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
      {"x.rmvb", kVideoList, 1, 3},         // ".rm" is listed before ".rmvb"
      {"a.GIF b.jpg", kPictureList, 1, 4},  // earliest position beats list order
      {"a.jp", kPictureList, -1, 99},       // may not run past the end of the text
      {"<A HREF=x", kAnchorList, 0, 8},    {"nothing here", kMusicList, -1, 99}, {"a.JPEG", kPictureList, 1, 5},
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

// The scanner must answer what the first-match finder answers for the same from,
// call after call. walk_and_compare() drives both over one buffer as the scanning loops do:
// mostly "from the match + 1" or "from behind it", sometimes a jump forward or back.
struct Walk {
  int calls = 0;
  int matches = 0;
};

Walk walk_and_compare(std::string& text, const char* list, std::mt19937& rng, bool blank_after_match) {
  Walk walk;
  char* const base = text.data();
  char* const end = base + std::strlen(base);
  FirstMatchScanner scanner(base, list);
  char* from = base;
  for (int step = 0; step < 4000 && from <= end; ++step) {
    int32_t expected_length = -7;
    int32_t length = -7;
    const char* expected = find_first_match(from, list, &expected_length);
    const char* found = scanner.next(from, &length);
    ++walk.calls;
    EXPECT_EQ(found, expected) << "from " << (from - base) << " in \"" << text << "\" list \"" << list << "\"";
    EXPECT_EQ(length, expected_length) << "from " << (from - base) << " in \"" << text << "\"";
    if (found != expected) return walk;
    const int pick = static_cast<int>(rng() % 16);
    if (!expected) {
      if (pick < 2 && from > base) {
        from = base + rng() % static_cast<std::size_t>(from - base);  // back
        continue;
      }
      break;
    }
    ++walk.matches;
    char* at = base + (expected - base);
    if (blank_after_match) {
      // As the link rewriter blanks a trailing ".xyz": with a byte no alternative
      // holds (the rewriter's spaces), never a zero.
      const char blank = std::strchr(list, ' ') ? '#' : ' ';
      for (char* q = at + expected_length; q < end && q < at + expected_length + 1 + static_cast<int>(rng() % 6); ++q)
        *q = blank;
    }
    std::size_t next = static_cast<std::size_t>(at - base);
    if (pick < 10) {
      next += 1;
    } else if (pick < 13) {
      next += static_cast<std::size_t>(expected_length);
    } else if (pick < 15) {
      next += 1 + rng() % 40;
    } else {
      next = rng() % (next + 1);  // back
    }
    from = base + std::min(next, static_cast<std::size_t>(end - base));
  }
  return walk;
}

TEST(FirstMatchScanner, AnswersAsTheFirstMatchFinderOnRandomBuffers) {
  std::mt19937 rng(20261215);
  // Bytes and pieces that make near-misses likely: cases, prefixes of alternatives,
  // the separator and high bytes inside the text.
  const std::vector<std::string> pieces = {"a",
                                           "A",
                                           ".",
                                           "j",
                                           "p",
                                           "g",
                                           ".jp",
                                           ".jpg",
                                           ".JPEG",
                                           ".js",
                                           ".json",
                                           ".rm",
                                           ".rmvb",
                                           "<a href=",
                                           "<A HREF = ",
                                           "\"",
                                           "'",
                                           ">",
                                           " ",
                                           "x",
                                           "\xe4\xb8\xad",
                                           "\003",
                                           "http://",
                                           "src=",
                                           "aaaaaaaaaaaaaaaaab",
                                           ".c",
                                           "ss"};
  const std::vector<std::string> lists = {
      kPictureList,
      kVideoList,
      kAnchorList,
      kAddressEndList,
      kSchemeList,
      std::string(kPageSupportList) + kSeparator + kPictureList + kSeparator + kMusicList + kSeparator,
      "\003.jpg\003\003a\003",                // empty alternatives are skipped
      "aaaaaaaaaaaaaaaaaaaa\003b",            // only the first 15 bytes count
      "a\003A\003aa\003.jpg\003.JPG\003.jp",  // the same bytes listed twice: the first wins
      ">",
      "\xe4\xb8\xad\003x",
  };
  int calls = 0;
  int matches = 0;
  for (int round = 0; round < 600; ++round) {
    std::string text;
    const int count = static_cast<int>(rng() % 120);
    for (int i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
    const std::string& list = lists[rng() % lists.size()];
    const Walk walk = walk_and_compare(text, list.c_str(), rng, round % 3 == 0);
    calls += walk.calls;
    matches += walk.matches;
    if (HasFailure()) return;
  }
  // The walks did reach matches and ends, not only empty buffers.
  EXPECT_GT(matches, 1000);
  EXPECT_GT(calls, matches);
}

TEST(FirstMatchScanner, AnswersAsTheFirstMatchFinderOnCraftedBuffers) {
  // A page as the link thread, the rewriter and the link queueing meet it, with
  // extensions that never occur, one that ends the text, and references whose
  // trailing ".x" gets blanked.
  std::string page;
  for (int i = 0; i < 300; ++i) {
    page += "<p>text " + std::to_string(i) + "&nbsp;<img src=\"p/" + std::to_string(i) + ".jpg\">";
    page += (i % 7 == 0) ? "<A HREF = 'sub/" + std::to_string(i) + ".htm'>" : "<a href=\"x.htm\">";
    page += (i % 11 == 0) ? "a.jpg.gif b.JS.json c.rmvb " : "url(q.png) ";
  }
  page += "last.mpeg";
  const std::string search = std::string(kPageSupportList) + kSeparator + kPictureList + kSeparator + kMusicList +
                             kSeparator + kFlashExtension + kSeparator + kVideoList + kSeparator;
  struct Case {
    std::string text;
    std::string list;
    bool blank;
  };
  const Case cases[] = {
      {page, search, false},
      {page, std::string(kPageSupportList) + kSeparator + kVideoList + kSeparator + kPictureList, true},
      {page, kAnchorList, false},
      {page, kAddressEndList, false},
      {page, ".never\003.jpg", false},
      {std::string(5000, 'a') + "b", "ab\003b\003aab", false},  // overlapping alternatives
      {"x", ".jpg", false},
      {".jpg", ".jpg", true},
      {"", ".jpg", false},
      {"a.jpg", "", false},
  };
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    std::string text = c.text;
    walk_and_compare(text, c.list.c_str(), rng, c.blank);
    if (HasFailure()) return;
  }
  // A walk strictly from match + 1 visits every match the finder would.
  std::string text = page;
  FirstMatchScanner scanner(text.c_str(), search.c_str());
  int from_scanner = 0;
  for (const char* p = scanner.next(text.c_str()); p; p = scanner.next(p + 1)) ++from_scanner;
  int from_finder = 0;
  for (const char* p = find_first_match(text.c_str(), search.c_str()); p; p = find_first_match(p + 1, search.c_str()))
    ++from_finder;
  EXPECT_EQ(from_scanner, from_finder);
  EXPECT_GT(from_finder, 600);
}

TEST(FirstMatchScanner, LongListsAndNullArguments) {
  // More alternatives than the scanner keeps: it answers through the finder.
  std::string list;
  for (int i = 0; i < FirstMatchScanner::kScannerAlternativeMax + 20; ++i) list += "z" + std::to_string(i) + kSeparator;
  list += ".jpg";
  std::string text = "aaa z140 z7 b.jpg z1";
  std::mt19937 rng(3);
  walk_and_compare(text, list.c_str(), rng, false);
  FirstMatchScanner none(nullptr, kPictureList);
  EXPECT_EQ(none.next(nullptr), nullptr);
  const char text2[] = "a.jpg";
  FirstMatchScanner no_list(text2, nullptr);
  EXPECT_EQ(no_list.next(text2), nullptr);
}

}  // namespace
}  // namespace pagehaul
