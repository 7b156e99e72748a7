#include "engine/url_resolve.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <random>
#include <string>

namespace pagehaul {
namespace {

struct SpellingCase {
  std::string given;
  std::string canonical;
};

TEST(CanonicalUrl, OneSpellingPerAddress) {
  const SpellingCase cases[] = {
      // Scheme and host in lower case, the default port left out, an empty path "/".
      {"HTTP://Example.COM", "http://example.com/"},
      {"http://h:80/a", "http://h/a"},
      {"https://h:443/a", "https://h/a"},
      {"http://h:443/a", "http://h:443/a"},  // only the scheme's own default goes
      {"https://h:80/", "https://h:80/"},
      {"http://h:8080", "http://h:8080/"},
      {"http://h:0080/", "http://h/"},
      // Escapes: hex in upper case, unreserved characters decoded, reserved ones kept.
      {"http://h/%e4%b8%ad%e6%96%87.html", "http://h/%E4%B8%AD%E6%96%87.html"},
      {"http://h/%41%7e%7E%2d%2E%5f%30", "http://h/A~~-._0"},
      {"http://h/a%2fb%2F%3f%23%25%26%2b%3d", "http://h/a%2Fb%2F%3F%23%25%26%2B%3D"},
      // Bytes a URL may not hold raw are escaped, in the path and the query alike.
      {"http://h/\xe4\xb8\xad\xe6\x96\x87.html", "http://h/%E4%B8%AD%E6%96%87.html"},
      {"http://h/a b\"<>\\^`{|}", "http://h/a%20b%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"http://h/s?q=\xe4\xb8\xad \xe6\x96\x87&x=%e4", "http://h/s?q=%E4%B8%AD%20%E6%96%87&x=%E4"},
      {"http://h/?a+b=c&d", "http://h/?a+b=c&d"},  // "+" is no space
      {"http://h/a[1]:b@c;d,e!f$g'h(i)*j", "http://h/a[1]:b@c;d,e!f$g'h(i)*j"},
      // A "%" that starts no escape stays as written.
      {"http://h/100%/x%zz%4", "http://h/100%/x%zz%4"},
      // Dot segments go, escaped dots included: a browser climbs "%2e%2e" too.
      {"http://h/a/b/%2e%2E/c/./d/%2E/", "http://h/a/c/d/"},
      {"http://h/../../x", "http://h/x"},
      // The fragment is kept exactly as given.
      {"http://H/%e4#Frag%e4 \xe4\xb8\xad", "http://h/%E4#Frag%e4 \xe4\xb8\xad"},
      {"http://h/x#", "http://h/x#"},
      // Hosts: an international name in punycode, address literals in their short form.
      {"http://B\xc3\xbc"
       "cher.DE/x",
       "http://xn--bcher-kva.de/x"},
      {"http://%41.com/", "http://a.com/"},
      {"http://[2001:DB8::1]:80/x", "http://[2001:db8::1]/x"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://User:PW@H.com:80/", "http://User:PW@h.com/"},  // a login keeps its case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonical_url(c.given), c.canonical) << c.given;
    EXPECT_EQ(canonical_url(c.canonical), c.canonical) << "twice: " << c.given;
  }
}

TEST(CanonicalUrl, EverySpellingOfOnePageIsOneAddress) {
  const std::string spellings[] = {
      "http://h/d/%e4%b8%ad.html",        "HTTP://H:80/d/%E4%B8%AD.html",  "http://h/d/\xe4\xb8\xad.html",
      "http://h/x/../d/./%E4%b8%ad.html", "http://h/%64/%E4%B8%AD%2Ehtml",
  };
  for (const auto& s : spellings) EXPECT_EQ(canonical_url(s), "http://h/d/%E4%B8%AD.html") << s;
  // Reserved escapes name another resource, so they stay apart.
  EXPECT_NE(canonical_url("http://h/a%2Fb"), canonical_url("http://h/a/b"));
  EXPECT_NE(canonical_url("http://h/a%3Fb"), canonical_url("http://h/a?b"));
  EXPECT_NE(canonical_url("http://h/a%2520"), canonical_url("http://h/a%20"));
}

TEST(CanonicalUrl, WhatNamesNothingToFetchComesBackAsGiven) {
  const std::string given[] = {
      "ftp://H/x",
      "mailto:A@B",
      "h/x",
      "http://",
      "http://h h/x",                        // a space in the host
      "http://h:99999/x",                    // no port
      std::string("http://h\0.evil/x", 16),  // a zero byte would cut the host
      std::string("http://h/a\0b", 12),
      // Control characters are refused at the door, never escaped into an
      // address the queue would store (0x03 and 0x07 separate its entries).
      "http://h/a\x03"
      "b",
      "http://h/a\tb",
      "http://h/?a\x07",
      "http://h/\x7f",
  };
  for (const auto& g : given) EXPECT_EQ(canonical_url(g), g) << g;
}

TEST(ResolveUrl, AnswersTheCanonicalAddress) {
  const std::string base = "http://h/d/p.html";
  struct Case {
    const char* reference;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"\xe4\xb8\xad\xe6\x96\x87.html", "http://h/d/%E4%B8%AD%E6%96%87.html"},
      {"%e4%b8%ad%e6%96%87.html", "http://h/d/%E4%B8%AD%E6%96%87.html"},
      {"?q=a b", "http://h/d/p.html?q=a%20b"},  // %20 in a query too, never "+"
      {"%2e%2e/x.html", "http://h/x.html"},
      {"%2e%2e/%2e%2e/%2e%2e/x.html", "http://h/x.html"},
      {"..%2fx.html", "http://h/d/..%2Fx.html"},  // an escaped "/" separates nothing
      {"//OTHER.example:80/a b", "http://other.example/a%20b"},
      {"HTTPS://H:443/x#Top%20 x", "https://h/x#Top%20 x"},
      {"x.html#\xe4\xb8\xad", "http://h/d/x.html#\xe4\xb8\xad"},
      {"a|b^c.gif", "http://h/d/a%7Cb%5Ec.gif"},
      {"a\x03"
       "b.html",
       std::nullopt},
      {"mailto:a b", std::nullopt},
      {"#x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_url(base, c.reference), c.expected) << c.reference;

  // The base's fragment plays no part, a query-only reference included.
  EXPECT_EQ(resolve_url("HTTP://h/d/p.html#frag", "?q"), "http://h/d/p.html?q");
  // A base spelled the way a redirect spelled it: the answer is canonical all the same.
  EXPECT_EQ(resolve_url("HTTP://H:80/d%e4/p.html", "x"), "http://h/d%E4/x");
  // A link written any way is the address written any other way.
  EXPECT_EQ(resolve_url(base, "/d/\xe4\xb8\xad.html"), resolve_url("http://h/", "d/%e4%b8%ad.html"));
}

// An address's scheme in upper case: the same address, which canonical_url and
// resolve_url can only answer through the parser.
std::string through_the_parser(const std::string& url) {
  std::string upper = url;
  for (std::size_t i = 0; i < upper.size() && upper[i] != ':'; ++i)
    upper[i] = static_cast<char>(std::toupper(upper[i]));
  return upper;
}

TEST(ResolveUrl, PlainReferencesJoinedWithoutTheParserAnswerAsTheParserDoes) {
  const std::string bases[] = {
      "http://h/d/p.html",
      "https://www.example.com/a/b/",
      "http://127.0.0.1:8080/x?q=1",
      "http://h/",
      "http://h/d/p.html#frag",
      "http://h:80/d/",
      "http://1.2.3/x",
      "http://0x7f.0.0.1/x",
      "http://xn--bcher-kva.de/a/",
      "http://h.example./x/y",
      "http://h/a//b/c",
      "http://h/a/./b",
      "http://h/p?",
      "http://h/a:b/c",
      "http://h/%41/c",
      "http://Upper.h/d/",
      "http://h:65535/d/",
      "http://256.1.1.1/x",
      "http://01.2.3.4/x",
      "https://h:443/x",
  };
  // Every short reference over characters that matter to a join: each one
  // joined the plain way where it can be, and by the parser from a base it
  // cannot take that way; both must say the same.
  const char alphabet[] = "a./?=&+%2e:#@'()*!$,;-_~ AZ\\\xe4";
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> length(0, 7);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  const std::string absolute[] = {"http://h/x",    "https://o.example:8443/a?b=c",
                                  "http://H/x",    "http://h",
                                  "http://h:80/x", "http://h/a/../b",
                                  "http://h/a?",   "https://1.2.3.4/"};
  std::uniform_int_distribution<std::size_t> which(0, std::size(absolute) * 3);
  for (int round = 0; round < 4000; ++round) {
    std::string reference;
    if (const std::size_t i = which(random); i < std::size(absolute)) reference = absolute[i];
    for (std::size_t n = length(random); n > 0; --n) reference.push_back(alphabet[pick(random)]);
    for (const std::string& base : bases) {
      ASSERT_EQ(resolve_url(base, reference), resolve_url(through_the_parser(base), reference))
          << "base " << base << " reference " << reference;
    }
  }
  // Plain addresses stay as they are, through either way.
  for (const std::string& base : bases) EXPECT_EQ(canonical_url(base), canonical_url(through_the_parser(base))) << base;
}

}  // namespace
}  // namespace pagehaul
