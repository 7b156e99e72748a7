/*
 * Checks how a robots.txt text turns into decisions about paths, and how long a refused fetch
 * waits. RobotsRules::parse picks the group that applies, and allows then weighs that group's
 * rules against one path. Page-level nofollow tags and retry delays are tested apart from those
 * rules. Every input is a literal or built in memory, and the current time is passed in, so
 * results don't depend on a network or clock.
 */
#include "engine/robots.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/fetch_retry.h"

namespace pagehaul {
namespace {

TEST(Robots, GroupsRulesAndPatterns) {
  const std::string file =
      "\xEF\xBB\xBF# comment\n"
      "User-agent: otherbot\n"
      "Disallow: /\n"
      "\n"
      "User-agent: *\n"
      "Disallow: /private/\n"
      "Allow: /private/open.html\n"
      "Disallow: /*.pdf$\n"
      "Disallow: /tmp\n"
      "Sitemap: http://a.test/sitemap.xml\n"
      "Disallow: /search?q=%7e\n";
  const RobotsRules rules = RobotsRules::parse(file);
  struct Case {
    const char* path;
    bool allowed;
  };
  // For /private/open.html the 18-character Allow outweighs the 9-character Disallow. The otherbot
  // group's "Disallow: /" must not leak in, or "/" would be refused.
  const Case cases[] = {
      {"/", true},
      {"/index.html", true},
      {"/private/", false},
      {"/private/x/y.html", false},
      {"/private/open.html", true},  // the longer rule wins
      {"/doc.pdf", false},
      {"/doc.pdf?download=1", true},  // "$" anchors at the end
      {"/tmpfile", false},
      {"/search?q=%7E", false},  // escapes compared in one spelling
      {"/robots.txt", true},
  };
  for (const Case& c : cases) EXPECT_EQ(rules.allows(c.path), c.allowed) << c.path;
  EXPECT_EQ(rules.refusing_rule("/private/a"), "Disallow: /private/");
}

TEST(Robots, OwnGroupBeatsTheStarAndMergesItsParts) {
  // The second and third groups both count as ours, whatever the letter case or version suffix, so
  // their rules add up. /page.html passes only because the star group is then ignored.
  const std::string file =
      "User-agent: *\nDisallow: /\n\n"
      "User-agent: PageHaul/3.4\nDisallow: /a/\n\n"
      "User-agent: x\nUser-agent: pagehaul\nDisallow: /b/\nAllow: /b/ok\n";
  const RobotsRules rules = RobotsRules::parse(file);
  EXPECT_TRUE(rules.allows("/page.html"));
  EXPECT_FALSE(rules.allows("/a/1"));
  EXPECT_FALSE(rules.allows("/b/1"));
  EXPECT_TRUE(rules.allows("/b/ok"));
  // An equal length tie goes to allow; an empty Disallow refuses nothing.
  const RobotsRules tie = RobotsRules::parse("User-agent: *\nDisallow: /same\nAllow: /same\nDisallow:\n");
  EXPECT_TRUE(tie.allows("/same"));
  EXPECT_TRUE(RobotsRules::allow_all().allows("/anything"));
  EXPECT_FALSE(RobotsRules::disallow_all().allows("/anything"));
  EXPECT_TRUE(RobotsRules::disallow_all().allows("/robots.txt"));
}

TEST(Robots, OnlyTheBoundIsRead) {
  std::string file = "User-agent: *\n";
  while (file.size() < kRobotsMaxBytes) file += "Allow: /filler\n";
  // The loop leaves at least kRobotsMaxBytes in file, so this rule starts past the bound. If it
  // were read, /late/x would be refused.
  file += "Disallow: /late/\n";
  EXPECT_TRUE(RobotsRules::parse(file).allows("/late/x"));
}

TEST(Robots, NofollowMeta) {
  struct Case {
    const char* page;
    bool forbids;
  };
  // Attribute order, quoting and letter case must not matter, and "none" includes nofollow.
  const Case cases[] = {
      {"<meta name=\"robots\" content=\"nofollow\">", true},
      {"<META NAME=robots CONTENT=\"NONE\">", true},
      {"<meta content='noindex,nofollow' name='robots'>", true},
      {"<meta name=\"robots\" content=\"noindex\">", false},
      {"<meta name=\"description\" content=\"nofollow\">", false},
      {"<p>nofollow</p>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(page_forbids_following(c.page), c.forbids) << c.page;
}

TEST(Robots, RetryAfterAndBackOff) {
  const std::time_t now = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  EXPECT_EQ(parse_retry_after("2", now), std::chrono::seconds(2));
  EXPECT_EQ(parse_retry_after(" 120 ", now), std::chrono::seconds(120));
  EXPECT_EQ(parse_retry_after("Sun, 06 Nov 1994 08:49:47 GMT", now), std::chrono::seconds(10));
  // A date already past, here 2977 seconds before now, gives zero rather than a negative wait.
  EXPECT_EQ(parse_retry_after("Sun, 06 Nov 1994 08:00:00 GMT", now), std::chrono::seconds(0));
  // Unreadable text gives no value, which callers can tell from a wait of zero.
  EXPECT_FALSE(parse_retry_after("soon", now));
  EXPECT_FALSE(parse_retry_after("", now));
  // The wait doubles from one second at 2, so 4 gives 4 seconds; 40 would give 2^38 without the
  // 60-second cap.
  EXPECT_EQ(backoff_before(2), std::chrono::seconds(1));
  EXPECT_EQ(backoff_before(3), std::chrono::seconds(2));
  EXPECT_EQ(backoff_before(4), std::chrono::seconds(4));
  EXPECT_EQ(backoff_before(40), std::chrono::seconds(60));
}

}  // namespace
}  // namespace pagehaul
