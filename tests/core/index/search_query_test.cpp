#include "index/search_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pagehaul {
namespace {

struct ParseCase {
  const char* query;
  std::vector<std::string> indexed;
  std::vector<std::string> scanned;
};

TEST(ParseQuery, SplitsTermsAndPhrases) {
  const ParseCase cases[] = {
      {"防火墙", {"防火墙"}, {}},
      {"  防火墙   iptables ", {"防火墙", "iptables"}, {}},
      {"防火墙\xE3\x80\x80规则", {"防火墙"}, {"规则"}},  // the ideographic space separates
      {"内核", {}, {"内核"}},
      {"\"package   manager\"", {"package manager"}, {}},
      {"a \"b", {}, {"a", "\"b"}},  // a lone quote is a character
      {"\"\"", {}, {}},
      {"apt apt", {"apt"}, {}},
      {"ab\x01\x02"
       "cd",
       {"abcd"},
       {}},  // control bytes never reach the index
      {"fire* -wall AND NEAR(x)", {"fire*", "-wall", "AND", "NEAR(x)"}, {}},
      {"", {}, {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.query);
    const SearchTerms terms = parse_query(c.query);
    EXPECT_EQ(terms.indexed, c.indexed);
    EXPECT_EQ(terms.scanned, c.scanned);
  }
}

TEST(ParseQuery, KeepsAtMostTheTermLimit) {
  std::string query;
  for (int i = 0; i < 40; ++i) query += "term" + std::to_string(i) + " ";
  EXPECT_EQ(parse_query(query).indexed.size(), kQueryTermsMax);
  const std::string long_term(1000, 'x');
  EXPECT_EQ(parse_query(long_term).indexed.at(0).size(), kQueryTermBytesMax);
}

TEST(FtsExpression, QuotesEveryTermSoThatNothingIsAnOperator) {
  EXPECT_EQ(fts_expression({"防火墙", "AND", "fire*"}), "\"防火墙\" \"AND\" \"fire*\"");
  EXPECT_EQ(fts_expression({"say \"hi\""}), "\"say \"\"hi\"\"\"");
}

}  // namespace
}  // namespace pagehaul
