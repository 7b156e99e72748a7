// What the search index takes from the outside, on any bytes: a saved page's
// title and text (any charset, any markup) come out as UTF-8 without the
// control bytes the snippets use as marks and within the text limit; a query's
// full-text expression is nothing but quoted strings.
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
  // Outside quotes only single spaces; inside, every quote doubled.
  bool quoted = false;
  for (std::size_t i = 0; i < expression.size(); ++i) {
    if (expression[i] == '"') {
      if (quoted && i + 1 < expression.size() && expression[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = !quoted;
    } else {
      fuzz::check(quoted || expression[i] == ' ', "nothing outside the quotes but spaces");
    }
  }
  fuzz::check(!quoted, "every quote closed");
  return 0;
}
