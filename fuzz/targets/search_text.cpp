// What the search index takes from the outside, on any bytes: a saved page's
// title and text (any charset, any markup) come out as UTF-8 without the
// control bytes the snippets use as marks and within the text limit; a query's
// full-text expression is nothing but quoted trigrams and its own operators.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "index/page_reader.h"
#include "index/search_query.h"

using namespace pagehaul;

namespace {

bool clean_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return false;
      ++i;
      continue;
    }
    const std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const fuzz::Halves input = fuzz::split_input(data, size);
  const PageContent content = read_page_content(input.first);
  fuzz::check(clean_utf8(content.title), "the title is clean UTF-8");
  fuzz::check(clean_utf8(content.text), "the text is clean UTF-8");
  fuzz::check(content.text.size() <= kIndexedTextMax, "the text within its limit");

  const SearchTerms terms = parse_query(input.second);
  fuzz::check(terms.indexed.size() + terms.scanned.size() <= kQueryTermsMax, "at most the term limit");
  const std::string expression = fts_expression(terms.indexed);
  // Inside quotes one trigram, every quote doubled; outside, nothing but the
  // operators the expression is built of: "(", ")", AND between words.
  std::string outside;
  for (std::size_t i = 0; i < expression.size();) {
    if (expression[i] != '"') {
      outside += expression[i++];
      continue;
    }
    std::string trigram;
    std::size_t k = i + 1;
    for (; k < expression.size(); ++k) {
      if (expression[k] != '"') {
        trigram += expression[k];
      } else if (k + 1 < expression.size() && expression[k + 1] == '"') {
        trigram += '"';
        ++k;
      } else {
        break;
      }
    }
    fuzz::check(k < expression.size(), "every quote closed");
    fuzz::check(utf8_length(trigram) == 3, "one trigram in each quoted string");
    outside += 'Q';
    i = k + 1;
  }
  std::size_t from = 0;
  while (from <= outside.size()) {
    std::size_t to = outside.find(' ', from);
    if (to == std::string::npos) to = outside.size();
    const std::string word = outside.substr(from, to - from);
    fuzz::check(
        word.empty() ? outside.empty() : word == "AND" || word == "Q" || word == "(Q" || word == "Q)" || word == "(Q)",
        "nothing outside the quotes but the expression's own operators");
    from = to + 1;
  }
  return 0;
}
