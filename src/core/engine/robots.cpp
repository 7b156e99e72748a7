/*
 * Turns the bytes of a robots.txt into a list of allow and disallow rules and answers, path by
 * path, whether a fetch is permitted. Parsing keeps one merged rule list, and each query rescans
 * that list, matching patterns against the path and letting the longest match decide. Rule
 * patterns and queried paths go through the same escape normalising, so the two compare byte for
 * byte. A separate flag refuses everything without any rules. The scan of a page's meta tags at
 * the end is independent of the rules.
 */
#include "engine/robots.h"

#include <algorithm>
#include <cctype>

namespace pagehaul {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Percent-escapes compared in one spelling: hex digits upper case.
std::string normalised(std::string_view s) {
  std::string out(s);
  // Testing i + 2 against the size leaves a cut-off escape such as a final "%2" alone and cannot
  // underflow on short input. Nothing is decoded: "%2f" becomes "%2F", but "%61" and "a" stay
  // different.
  for (std::size_t i = 0; i + 2 < out.size(); ++i) {
    if (out[i] != '%' || !std::isxdigit(static_cast<unsigned char>(out[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(out[i + 2])))
      continue;
    out[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i + 1])));
    out[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i + 2])));
  }
  return out;
}

// A user-agent line names us when its product token (letters, '_' and '-')
// equals ours, case ignored.
bool names_token(std::string_view value, std::string_view token) {
  // "pagehaul/1.0" stops at the slash and is compared as "pagehaul"; "*" gives n == 0 and names
  // nobody.
  std::size_t n = 0;
  while (n < value.size() && (std::isalpha(static_cast<unsigned char>(value[n])) || value[n] == '_' || value[n] == '-'))
    ++n;
  return n > 0 && iequals(value.substr(0, n), token);
}

}  // namespace

RobotsRules RobotsRules::allow_all() { return {}; }

RobotsRules RobotsRules::disallow_all() {
  RobotsRules r;
  r.disallow_all_ = true;
  return r;
}

RobotsRules RobotsRules::parse(std::string_view text, std::string_view token) {
  if (text.size() > kRobotsMaxBytes) text = text.substr(0, kRobotsMaxBytes);
  // A byte order mark left in place would become part of the first key, and a user-agent line
  // there would not be recognised.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Groups of ours and of "*"; several groups naming the same agent are merged.
  std::vector<Rule> mine, anyone;
  bool have_mine = false;
  bool group_mine = false, group_any = false;
  bool in_rules = false;  // a rule line ended the group's user-agent lines
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // With "\r\n" endings the "\n" yields an empty line, which has no colon and is skipped.
    at = end + 1;
    line = line.substr(0, line.find('#'));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (iequals(key, "user-agent")) {
      // Consecutive user-agent lines share one group; the first one after a rule line starts a new
      // group.
      if (in_rules) {
        group_mine = group_any = false;
        in_rules = false;
      }
      if (value == "*") group_any = true;
      if (names_token(value, token)) group_mine = have_mine = true;
      continue;
    }
    const bool allow = iequals(key, "allow");
    if (!allow && !iequals(key, "disallow")) continue;  // sitemap and the like end nothing
    // Set before the empty-value test, so a bare "Disallow:" still closes the group's user-agent
    // lines.
    in_rules = true;
    if (value.empty()) continue;  // "Disallow:" refuses nothing
    Rule rule{allow, normalised(value)};
    // A group may name both us and "*", so the rule is copied here before the next line moves it
    // away.
    if (group_mine) mine.push_back(rule);
    if (group_any) anyone.push_back(std::move(rule));
  }
  RobotsRules r;
  // Decided by have_mine, not by whether mine has rules: a group for us without rules allows
  // everything, whatever "*" says.
  r.rules_ = have_mine ? std::move(mine) : std::move(anyone);
  return r;
}

bool robots_pattern_matches(std::string_view pattern, std::string_view path) {
  const bool anchored = !pattern.empty() && pattern.back() == '$';
  if (anchored) pattern.remove_suffix(1);
  // Greedy match with backtracking to the last '*'.
  std::size_t p = 0, s = 0, star = std::string_view::npos, mark = 0;
  // For "/a*c$" and "/abcbc", the star first stretches over "b" and "c" matches at index 3, but
  // the path goes on, so the star takes more until the final "c" ends both.
  while (true) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = s;
      continue;
    }
    if (p == pattern.size()) {
      if (!anchored || s == path.size()) return true;
    } else if (s < path.size() && pattern[p] == path[s]) {
      ++p;
      ++s;
      continue;
    }
    // Without a star there is nothing to retry; with mark at the path's end, every stretch of the
    // last star has been tried.
    if (star == std::string_view::npos || mark >= path.size()) return false;
    p = star + 1;
    s = ++mark;
  }
}

const RobotsRules::Rule* RobotsRules::deciding_rule(std::string_view raw_path) const {
  const std::string path = normalised(raw_path.empty() ? std::string_view("/") : raw_path);
  const Rule* best = nullptr;
  for (const Rule& rule : rules_) {
    if (!robots_pattern_matches(rule.pattern, path)) continue;
    // Length counts the whole pattern, "*" and "$" included. For "/a/b", "Allow: /a/b" (4) beats
    // "Disallow: /a/" (3). The returned pointer points into rules_.
    if (!best || rule.pattern.size() > best->pattern.size() ||
        (rule.pattern.size() == best->pattern.size() && rule.allow && !best->allow))
      best = &rule;
  }
  return best;
}

bool RobotsRules::allows(std::string_view path) const {
  // Must come before the disallow_all_ test, so that robots.txt itself stays fetchable when all
  // else is refused.
  if (path == "/robots.txt") return true;
  if (disallow_all_) return false;
  const Rule* rule = deciding_rule(path);
  return !rule || rule->allow;
}

// Meant for a path that allows() has refused: the text says "Disallow" without looking at the
// rule's kind.
std::string RobotsRules::refusing_rule(std::string_view path) const {
  if (disallow_all_) return "the host's robots.txt could not be read";
  const Rule* rule = deciding_rule(path);
  return rule ? "Disallow: " + rule->pattern : std::string();
}

bool page_forbids_following(std::string_view page) {
  page = page.substr(0, 64 * 1024);
  std::string low(page);
  std::transform(low.begin(), low.end(), low.begin(), lower);
  std::size_t at = 0;
  while ((at = low.find("<meta", at)) != std::string::npos) {
    const std::size_t end = low.find('>', at);
    // A tag cut off by the 64 KiB limit has no closing bracket and ends the scan.
    if (end == std::string::npos) break;
    const std::string_view tag = std::string_view(low).substr(at, end - at);
    at = end;
    const std::size_t name = tag.find("name");
    if (name == std::string_view::npos) continue;
    std::string_view rest = tag.substr(name + 4);
    const std::size_t robots = rest.find("robots");
    // Searched in the whole tag, so content may stand before or after name.
    const std::size_t content = tag.find("content");
    if (robots == std::string_view::npos || content == std::string_view::npos) continue;
    // name="robots" only: the value right after name= (quoted or not).
    rest = trim(rest);
    if (rest.empty() || rest.front() != '=') continue;
    rest = trim(rest.substr(1));
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) rest.remove_prefix(1);
    // Skips a tag such as name="description" content="robots", which passed the looser searches
    // above.
    if (rest.substr(0, 6) != "robots") continue;
    const std::string_view value = tag.substr(content);
    if (value.find("nofollow") != std::string_view::npos || value.find("none") != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace pagehaul
