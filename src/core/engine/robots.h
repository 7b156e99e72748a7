#pragma once
// robots.txt (RFC 9309): the rules one host gives this program, read from the
// file's bytes, and the answer for one path. Pure functions: any thread.
#include <string>
#include <string_view>
#include <vector>

namespace pagehaul {

// The product token the groups of a robots.txt are matched against.
inline constexpr char kRobotsProductToken[] = "pagehaul";
// Only this much of a robots.txt is read; the rest is ignored.
inline constexpr std::size_t kRobotsMaxBytes = 500 * 1024;

class RobotsRules {
 public:
  // Every path allowed (no file, or a 4xx answer).
  static RobotsRules allow_all();
  // Every path refused (a 5xx answer, or the host could not be reached).
  static RobotsRules disallow_all();
  // The group for token (else the "*" group) of the file's bytes; bytes beyond
  // kRobotsMaxBytes are not looked at.
  static RobotsRules parse(std::string_view text, std::string_view token = kRobotsProductToken);

  // path: the address's path and query ("/a/b?x"), as sent. The longest
  // matching pattern decides; an allow wins a tie; /robots.txt is always allowed.
  bool allows(std::string_view path) const;
  // The rule that refused the path ("Disallow: /private/"), for the reason text.
  std::string refusing_rule(std::string_view path) const;

 private:
  struct Rule {
    bool allow = false;
    std::string pattern;
  };
  const Rule* deciding_rule(std::string_view path) const;
  std::vector<Rule> rules_;
  bool disallow_all_ = false;
};

// Whether pattern (with "*" and a final "$") matches the start of path.
bool robots_pattern_matches(std::string_view pattern, std::string_view path);

// "<meta name="robots" content="nofollow">" (or "none") in a page's head: its
// links are not to be followed. Looks at the first 64 KiB of the page.
bool page_forbids_following(std::string_view page);

}  // namespace pagehaul
