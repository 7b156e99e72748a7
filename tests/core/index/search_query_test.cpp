/*
 * Checks how query text becomes full-text work. parse_query splits the text into terms of three or
 * more characters, which the trigram index can answer, and shorter ones, which have to be scanned
 * for. fts_expression and any_trigram_expression then turn terms into quoted trigrams joined by
 * AND or OR, and fold_case lowers letters without changing the byte length. The tests share no
 * state.
 */
#include "index/search_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/case_fold.h"

namespace pagehaul {
namespace {

// Both lists are compared in order, and a repeated term is expected once: "apt apt" gives one
// "apt".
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
  // All 40 terms differ and are long enough to be indexed, so only the limit can shorten the list,
  // not the removal of duplicates.
  for (int i = 0; i < 40; ++i) query += "term" + std::to_string(i) + " ";
  EXPECT_EQ(parse_query(query).indexed.size(), kQueryTermsMax);
  const std::string long_term(1000, 'x');
  EXPECT_EQ(parse_query(long_term).indexed.at(0).size(), kQueryTermBytesMax);
}

TEST(FtsExpression, EveryTrigramOfEachTermIsQuotedSoThatNothingIsAnOperator) {
  // Terms below three characters are left out: no trigram equals them.
  EXPECT_EQ(fts_expression({"防火墙", "AND", "fire*", "内核"}),
            "(\"防火墙\") AND (\"AND\") AND (\"fir\" AND \"ire\" AND \"re*\")");
  // Eight characters give six trigrams. A quote inside a trigram is doubled within the enclosing
  // quotes, so the trigram "hi with its leading quote is written """hi".
  EXPECT_EQ(fts_expression({"say \"hi\""}),
            "(\"say\" AND \"ay \" AND \"y \"\"\" AND \" \"\"h\" AND \"\"\"hi\" AND \"hi\"\"\")");
  EXPECT_EQ(fts_expression({"abcabc"}), "(\"abc\" AND \"bca\" AND \"cab\")");  // a trigram once
  EXPECT_EQ(any_trigram_expression({"内核模", "内核\x01", "a\"b"}), "(\"内核模\" OR \"内核\x01\" OR \"a\"\"b\")");
}

TEST(CaseFold, FoldsLettersInPlaceAndKnowsWhatATermNeeds) {
  struct Case {
    const char* text;
    const char* folded;
    CaseFold needed;
  };
  const Case cases[] = {
      {"防火墙", "防火墙", CaseFold::kNone},
      {"2024-05", "2024-05", CaseFold::kNone},
      {"IPTables 防火墙", "iptables 防火墙", CaseFold::kAscii},
      {"ÄPFEL Straße", "äpfel straße", CaseFold::kFull},
      {"ΣΟΦΊΑ", "σοφία", CaseFold::kFull},
      {"ЯДРО", "ядро", CaseFold::kFull},
      {"ＡＢＣ", "ａｂｃ", CaseFold::kFull},        // fullwidth Latin
      {"\xFF\xC3X", "\xFF\xC3x", CaseFold::kFull},  // bytes that are no UTF-8 stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fold_case(c.text), c.folded);
    EXPECT_EQ(fold_case(c.text).size(), std::string(c.text).size());
    EXPECT_EQ(fold_needed(c.text), c.needed);
  }
  // Limited to kAscii, only A to Z are lowered: PFEL and S change, while the two-byte Ä stays.
  EXPECT_EQ(fold_case("ÄPFEL Straße", CaseFold::kAscii), "Äpfel straße");
}

}  // namespace
}  // namespace pagehaul
