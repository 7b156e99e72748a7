#include "engine/address_naming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/url_resolve.h"

namespace pagehaul {
namespace {

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(NormaliseAddress, CleansAndCompletesAddresses) {
  struct Case {
    std::string typed;
    const char* base;
    const char* page_folder;
    bool accepted;
    std::string result;  // the buffer afterwards
  };
  const Case cases[] = {
      {"  news.example.com\\a\\b", "", "", true, "http://news.example.com/a/b"},
      {"   ", "", "", false, "   "},
      {"", "", "", false, ""},
      {"http://h/a\tb c", "", "", true, "http://h/a\tbc"},  // a tab stays, a space goes
      {"HTTPS://H/x", "", "", true, "https://h/x"},         // the scheme is found in any case
      {"ftp://h/x", "", "", true, "http://ftp//h/x"},       // only http and https count as schemes
      {"page2.htm", "http://h", "http://h/news", true, "http://h/news/page2.htm"},
      {"page2.htm", "http://h", "http://h/news/", true, "http://h/news/page2.htm"},
      {"/top.htm", "http://h", "http://h/news", true, "http://h/top.htm"},
      {"page2.htm", "", "http://h/news", true, "http://page2.htm/"},   // no base: always a host
      {std::string("http://h/a\0b", 12), "", "", true, "http://h/a"},  // a zero byte ends the address
      {"\xe7\xbd\x91\\\xe9\xa1\xb5", "", "", true, "http://xn--ur0a/%E9%A1%B5"},
      // One spelling, the one links resolve to.
      {"example.com", "", "", true, "http://example.com/"},
      {"HTTP://Example.COM:80/%e4%b8%ad/./%7euser", "", "", true, "http://example.com/%E4%B8%AD/~user"},
      {"/%e4.htm", "http://h:80", "http://h/d", true, "http://h/%E4.htm"},
      {"http://h/a?q=%2f%26", "", "", true, "http://h/a?q=%2F%26"},
  };
  for (const auto& c : cases) {
    std::string address = c.typed;
    EXPECT_EQ(normalise_address(address, c.base, c.page_folder), c.accepted) << c.typed;
    EXPECT_EQ(address, c.result) << c.typed;
  }
}

TEST(NormaliseAddress, RefusesWhatDoesNotFitAnAddressBuffer) {
  const std::string longest = "http://h/" + repeat('a', 1990);  // 1999 bytes
  std::string address = longest;
  EXPECT_TRUE(normalise_address(address, "", ""));
  EXPECT_EQ(address, longest);

  address = "  " + longest + " ";  // spaces are left out before the size counts
  EXPECT_TRUE(normalise_address(address, "", ""));
  EXPECT_EQ(address, longest);

  const std::string too_long = longest + "a";
  address = too_long;
  EXPECT_FALSE(normalise_address(address, "", ""));
  EXPECT_EQ(address, too_long);  // never cut into another address

  const std::string bare = repeat('h', 1993);  // "http://" in front makes 2000 bytes
  address = bare;
  EXPECT_FALSE(normalise_address(address, "", ""));
  EXPECT_EQ(address, bare);

  // Escaping makes an address longer: it must still fit once escaped.
  std::string chinese;
  for (int i = 0; i < 221; ++i) chinese += "\xe4\xb8\xad";  // 663 bytes raw, 1989 escaped
  const std::string escapes_to_1998 = "http://h/" + chinese;
  address = escapes_to_1998;
  EXPECT_TRUE(normalise_address(address, "", ""));
  EXPECT_EQ(address.size(), 1998u);
  const std::string escapes_to_2007 = escapes_to_1998 + "\xe4\xb8\xad";  // 675 bytes raw
  address = escapes_to_2007;
  EXPECT_FALSE(normalise_address(address, "", ""));
  EXPECT_EQ(address, escapes_to_2007);
}

TEST(NormaliseAddress, ATypedPageAndTheLinksToItAreOneAddress) {
  // The crawl queue and the start address compare bytes: however the page is
  // typed, it must be the address every spelling of a link to it resolves to.
  std::string typed = "H/%e4%b8%ad/index.html";
  ASSERT_TRUE(normalise_address(typed, "", ""));
  for (const char* link : {"/\xe4\xb8\xad/index.html", "%E4%B8%AD/index.html", "./%e4%b8%ad/./index.html"})
    EXPECT_EQ(resolve_url("http://h/", link), typed) << link;
  std::string queued = typed;  // taken from the queue and normalised again
  ASSERT_TRUE(normalise_address(queued, "", ""));
  EXPECT_EQ(queued, typed);
}

TEST(SiteNameRule, KeepsTheRegistrableName) {
  struct Case {
    const char* host;
    const char* site;
  };
  const Case cases[] = {
      {"news.example.com", "example.com"},
      {"example.com", "example.com"},
      {"news.example.com.cn", "example.com.cn"},
      {"news.example.co.uk", "example.co.uk"},  // ".co" occurs inside ".com"
      {"NEWS.EXAMPLE.COM", "EXAMPLE.COM"},
      {"a.b.com", "a.b.com"},            // ".b" occurs inside ".biz" and "a" has no dot left
      {"192.168.1.10", "192.168.1.10"},  // an address is its own site
      {"localhost", "localhost"},
      {".com", ".com"},  // the only dot is the first byte
      {"www.sina.com.cn", "sina.com.cn"},
      {"www.example.areo.cn", "example.areo.cn"},  // the top-level text is spelled ".areo"
      {"www.example.aero.cn", "aero.cn"},
      {"www.example.Com.cn", "Com.cn"},  // the top-level test minds case
      {".example.com", ".example.com"},  // the dot to cut at is the first byte
      {"\xe6\x96\xb0.\xe4\xbe\x8b.com", "\xe4\xbe\x8b.com"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(site_name_rule(c.host), c.site) << c.host;
  EXPECT_STREQ(kTopLevelText, ".com.org.gov.edu.mil.biz.name.info.mobi.pro.travel.museum.int.areo.post.rec.asia");
}

TEST(SiteNameRule, AnAddressHostIsItsOwnSite) {
  struct Case {
    const char* host;
    const char* site;
  };
  const Case cases[] = {
      {"127.0.0.1:8080", "127.0.0.1:8080"},
      {"10.0.0.1:8080", "10.0.0.1:8080"},
      {"10.0.0.1", "10.0.0.1"},
      {"255.255.255.255:65535", "255.255.255.255:65535"},
      {"0.0.0.0", "0.0.0.0"},
      {"[::1]:8080", "[::1]:8080"},
      {"[2001:db8::1]", "[2001:db8::1]"},
      {"[::ffff:192.168.1.10]:81", "[::ffff:192.168.1.10]:81"},  // dots of an embedded IPv4 address
      {"[fe80::1%25eth0]", "[fe80::1%25eth0]"},
      // Not addresses: host names, which keep the rule.
      {"256.1.1.10", "1.10"},
      {"1.2.3.4.5", "4.5"},
      {"1.2.3", "2.3"},
      {"1.2.3.x4", "3.x4"},
      {"www.1.2.3.4", "3.4"},
      {"1.2.3.4:80x", "3.4:80x"},
      {"1.2.3.1000", "3.1000"},
      {"[v1.x.y]", "x.y]"},
  };
  for (const auto& c : cases) EXPECT_EQ(site_name_rule(c.host), c.site) << c.host;
}

TEST(SiteNameRule, TwoServersOnAddressesGetTwoSitesFromTheirPageAddresses) {
  std::string sites[4];
  const char* typed[] = {"http://127.0.0.1:8080/a.html", "10.0.0.1:8080/a.html", "http://[::1]:8080/a.html",
                         "http://[2001:DB8::1]/a.html"};
  for (int i = 0; i < 4; ++i) {
    std::string address = typed[i];
    ASSERT_TRUE(normalise_address(address, "", "")) << typed[i];
    const auto split = split_page_address(address);
    ASSERT_TRUE(split.has_value()) << address;
    sites[i] = site_name_rule(split->host);
  }
  EXPECT_EQ(sites[0], "127.0.0.1:8080");
  EXPECT_EQ(sites[1], "10.0.0.1:8080");
  EXPECT_EQ(sites[2], "[::1]:8080");
  EXPECT_EQ(sites[3], "[2001:db8::1]");
  for (const std::string& site : sites) EXPECT_EQ(site.find_first_of("/\\"), std::string::npos) << site;
}

TEST(SplitPageAddress, GivesHostBaseFolderAndFileName) {
  struct Case {
    const char* address;
    const char* host;
    const char* base;
    const char* page_folder;
    const char* page_file_name;
  };
  const Case cases[] = {
      {"http://ab", "ab", "http://ab", "http://ab", kDefaultPageName},
      {"http://h/", "h", "http://h", "http://h/", kDefaultPageName},
      {"https://h/news/index.php?id=3", "h", "https://h", "https://h/news", "index.php?id=3"},
      {"HTTPS://h/a", "h", "https://h", "https://h", "a"},
      {"http://h/a/b/", "h", "http://h", "http://h/a/b/", kDefaultPageName},
      {"http://h:8080/a/b.htm", "h:8080", "http://h:8080", "http://h:8080/a", "b.htm"},
      {"http:///x", "", "http://", "http://", "x"},  // empty host: the page thread gives up
      {"http://h/\xe6\x96\xb0/\xe7\xbd\x91.htm", "h", "http://h", "http://h/\xe6\x96\xb0", "\xe7\xbd\x91.htm"},
  };
  for (const auto& c : cases) {
    const auto split = split_page_address(c.address);
    ASSERT_TRUE(split.has_value()) << c.address;
    EXPECT_EQ(split->host, c.host) << c.address;
    EXPECT_EQ(split->base, c.base) << c.address;
    EXPECT_EQ(split->page_folder, c.page_folder) << c.address;
    EXPECT_EQ(split->page_file_name, c.page_file_name) << c.address;
  }
  EXPECT_STREQ(kDefaultPageName, "网页.htm");
}

TEST(SplitPageAddress, RunsOnlyOnAWholeAddressAndKeepsLongPartsWhole) {
  const std::string not_split[] = {
      "http://h",  // the scheme must leave two bytes
      "http://",  "ftp://h/a", "h/a", "",
  };
  for (const auto& address : not_split) EXPECT_FALSE(split_page_address(address).has_value()) << address;

  // Hosts and folders of real sites outgrow small naming strings; they are kept
  // whole, never cut (a cut folder sends every relative reference elsewhere).
  const std::string long_host = repeat('h', 200);
  const std::string deep_folder = "https://" + long_host + "/" + repeat('d', 1500);
  const auto split = split_page_address(deep_folder + "/a.htm");
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->host, long_host);
  EXPECT_EQ(split->base, "https://" + long_host);
  EXPECT_EQ(split->page_folder, deep_folder);
  EXPECT_EQ(split->page_file_name, "a.htm");
}

TEST(ResolveReference, EachVariantByItsRules) {
  using V = ResolveVariant;
  struct Case {
    const char* reference;
    V variant;
    const char* base;
    const char* page_folder;
    const char* current_page;
    const char* expected;
  };
  const Case cases[] = {
      // Absolute references are kept as they are, by every variant.
      {"https://x/y", V::kJoinOnly, "http://h", "http://h/d", "", "https://x/y"},
      {"HTTP://x/y", V::kHostWithPageScheme, "", "", "https://h/", "HTTP://x/y"},
      {"http://x/y", V::kHostWithHttp, "", "", "", "http://x/y"},
      // Join only: a rooted reference goes behind the base, the rest behind the folder.
      {"/img/a.gif", V::kJoinOnly, "http://h", "http://h/news", "", "http://h/img/a.gif"},
      {"b.gif", V::kJoinOnly, "http://h", "http://h/news", "", "http://h/news/b.gif"},
      {"b.gif", V::kJoinOnly, "http://h", "http://h/news/", "", "http://h/news/b.gif"},
      {"../b.gif", V::kJoinOnly, "http://h", "http://h/news", "", "http://h/news/../b.gif"},
      {"b.gif", V::kJoinOnly, "", "http://h/news", "", "http://h/news/b.gif"},  // no empty-base rule
      // Without a base, the current page's scheme goes in front.
      {"a.htm", V::kHostWithPageScheme, "", "http://h/d", "https://h/x", "https://a.htm"},
      {"a.htm", V::kHostWithPageScheme, "", "http://h/d", "http://h/x", "http://a.htm"},
      {"/a.htm", V::kHostWithPageScheme, "https://h", "https://h/d", "https://h/x", "https://h/a.htm"},
      {"a.htm", V::kHostWithPageScheme, "https://h", "https://h/d", "https://h/x", "https://h/d/a.htm"},
      // Without a base, always http.
      {"a.htm", V::kHostWithHttp, "", "http://h/d", "https://h/x", "http://a.htm"},
      {"/a.htm", V::kHostWithHttp, "http://h", "http://h/d/", "", "http://h/a.htm"},
      {"a.htm", V::kHostWithHttp, "http://h", "http://h/d/", "", "http://h/d/a.htm"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_reference(c.reference, c.variant, c.base, c.page_folder, c.current_page), c.expected)
        << c.reference << " variant " << static_cast<int>(c.variant);
  }
}

TEST(ResolveReference, AnswersNothingRatherThanACutAddress) {
  const std::string folder = "http://h/d";  // the join adds one "/"
  const std::string fits = repeat('a', 1999 - folder.size() - 1);
  EXPECT_EQ(resolve_reference(fits, ResolveVariant::kJoinOnly, "http://h", folder).size(), 1999u);
  EXPECT_EQ(resolve_reference(fits + "a", ResolveVariant::kJoinOnly, "http://h", folder), "");
  EXPECT_EQ(resolve_reference(fits + "a", ResolveVariant::kHostWithHttp, "http://h", folder), "");
  // With the current page's scheme the result may take the whole 2000 bytes.
  EXPECT_EQ(resolve_reference(fits + "a", ResolveVariant::kHostWithPageScheme, "http://h", folder).size(), 2000u);
  EXPECT_EQ(resolve_reference(fits + "aa", ResolveVariant::kHostWithPageScheme, "http://h", folder), "");
}

TEST(ByteSearch, FindsSeparatorsBesideMultiByteCharacters) {
  const std::string text = "\xe7\xbd\x91/\xe9\xa1\xb5.\xe6\x96\x87?x/y";
  EXPECT_EQ(first_byte_of(text, '/'), 3u);
  EXPECT_EQ(last_byte_of(text, '/'), text.size() - 2);
  EXPECT_EQ(last_byte_of(text, '.'), 7u);
  EXPECT_EQ(first_byte_of(text, '?'), 11u);
  EXPECT_EQ(last_byte_of(text, '\\'), std::string::npos);
}

}  // namespace
}  // namespace pagehaul
