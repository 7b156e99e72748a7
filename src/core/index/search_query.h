#pragma once
// A query as the user types it, turned into terms the index can look up without
// ever reading the user's text as query syntax. Pure functions; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace pagehaul {

// The most terms and the longest term a query keeps; the rest is ignored.
inline constexpr std::size_t kQueryTermsMax = 16;
inline constexpr std::size_t kQueryTermBytesMax = 256;
// Terms this short (in characters) cannot be looked up by trigrams: they are
// searched for in the stored text instead.
inline constexpr std::size_t kShortTermChars = 2;

struct SearchTerms {
  std::vector<std::string> indexed;  // three characters or more: the full-text index finds them
  std::vector<std::string> scanned;  // one or two characters: found by a scan of the text
  bool empty() const { return indexed.empty() && scanned.empty(); }
  std::vector<std::string> all() const;
};

// Splits a query at white space (ASCII and the ideographic space U+3000); a
// stretch between two double quotes is one term, spaces and all (a phrase). A
// quote without its partner is an ordinary character. Control characters are
// dropped; every page must hold every term.
SearchTerms parse_query(std::string_view query);

// The full-text expression that finds the candidates for the indexed terms.
// The index keeps which pages hold a trigram, not where: each term becomes
// every trigram it is made of (AND), so a page holding the term is always
// among the pages found, which are then checked against their text
// (page_match.h). Each trigram is a quoted string with its quotes doubled, so
// that AND, OR, NOT, NEAR, "*", "-", "^", ":" and parentheses typed by the user
// are text to find, never operators.
std::string fts_expression(const std::vector<std::string>& terms);

// An expression that finds the pages holding any of these trigrams, each one
// quoted as above: a short term's stand-in, from the trigrams it begins.
std::string any_trigram_expression(const std::vector<std::string>& trigrams);

// Characters (code points) of a UTF-8 text.
std::size_t utf8_length(std::string_view text);

}  // namespace pagehaul
