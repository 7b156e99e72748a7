/*
 * Turns what the user typed into search terms, and terms into FTS5 expressions. The parser filters
 * the bytes, cuts them at spaces and quotes, and hands every piece to one helper that trims it,
 * applies the limits and files it by length as indexed or scanned. Indexed terms then have their
 * trigrams joined with AND, while trigrams a caller has already chosen are joined with OR. Nothing
 * is kept between calls.
 */
#include "index/search_query.h"

#include <algorithm>

#include "base/utf8.h"

namespace pagehaul {

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// i must lie inside s; width is set only when the answer is true.
bool is_space_at(std::string_view s, std::size_t i, std::size_t& width) {
  const char c = s[i];
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
    width = 1;
    return true;
  }
  if (s.substr(i, 3) == kIdeographicSpace) {
    width = 3;
    return true;
  }
  return false;
}

void add_term(SearchTerms& terms, std::string term) {
  while (!term.empty() && term.back() == ' ') term.pop_back();
  while (!term.empty() && term.front() == ' ') term.erase(0, 1);
  // Both lists share the one limit, so terms after the sixteenth are ignored whatever their
  // length.
  if (term.empty() || terms.indexed.size() + terms.scanned.size() >= kQueryTermsMax) return;
  // Cut before the comparison below, so two terms that differ only past the cut count as one.
  if (term.size() > kQueryTermBytesMax) term.resize(cut_utf8(term, kQueryTermBytesMax).size());
  for (const std::string& known : terms.all())
    if (known == term) return;
  (utf8_length(term) > kShortTermChars ? terms.indexed : terms.scanned).push_back(std::move(term));
}

}  // namespace

std::vector<std::string> SearchTerms::all() const {
  std::vector<std::string> out = indexed;
  out.insert(out.end(), scanned.begin(), scanned.end());
  return out;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

SearchTerms parse_query(std::string_view query) {
  std::string clean;
  clean.reserve(query.size());
  for (char c : query) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up must pass, or UTF-8 text would be lost; as a signed char they would be
    // negative and fail this test.
    if (u >= 0x20 && u != 0x7F) {
      clean += c;
    } else if (c == '\t' || c == '\n' || c == '\r') {
      clean += ' ';
    }
  }
  SearchTerms terms;
  std::string term;
  std::size_t i = 0;
  while (i < clean.size()) {
    std::size_t width = 0;
    if (clean[i] == '"') {
      const std::size_t close = clean.find('"', i + 1);
      if (close != std::string::npos) {
        // An opening quote also ends the word before it: ab"c d"e gives ab, c d and e.
        add_term(terms, std::move(term));
        term.clear();
        std::string phrase = clean.substr(i + 1, close - i - 1);
        // A phrase keeps its words, with one space between them.
        std::string spaced;
        for (std::size_t k = 0; k < phrase.size();) {
          std::size_t w = 0;
          if (is_space_at(phrase, k, w)) {
            // Leading spaces are never added; a single trailing one is left for add_term to trim.
            if (!spaced.empty() && spaced.back() != ' ') spaced += ' ';
            k += w;
          } else {
            spaced += phrase[k++];
          }
        }
        add_term(terms, std::move(spaced));
        i = close + 1;
        continue;
      }
      term += '"';
      ++i;
    } else if (is_space_at(clean, i, width)) {
      add_term(terms, std::move(term));
      term.clear();
      i += width;
    } else {
      term += clean[i++];
    }
  }
  add_term(terms, std::move(term));
  return terms;
}

namespace {

void append_quoted(std::string& expression, std::string_view text) {
  expression += '"';
  for (char c : text) {
    if (c == '"') expression += '"';
    expression += c;
  }
  expression += '"';
}

// Where each character of a UTF-8 text begins, and its end.
std::vector<std::size_t> char_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  return starts;
}

}  // namespace

std::string fts_expression(const std::vector<std::string>& terms) {
  std::string expression;
  for (const std::string& term : terms) {
    const std::vector<std::size_t> at = char_starts(term);
    const std::size_t chars = at.size() - 1;
    if (chars < 3) continue;  // a short term: no trigram equals it
    // Every trigram, overlapping: the ones across two words ("e m" of "package
    // manager") leave out most pages that hold the words apart, which would
    // otherwise all be read and checked.
    std::vector<std::string_view> trigrams;
    // 防火墙规则 has five characters starting at bytes 0, 3, 6, 9 and 12, with 15 as the end entry: i
    // runs from 0 to 2, and the last trigram is bytes 6 to 15.
    for (std::size_t i = 0; i + 3 <= chars; ++i) {
      // A view into term, which outlives the list; term.substr would make a temporary string and
      // leave the view dangling.
      const std::string_view trigram = std::string_view(term).substr(at[i], at[i + 3] - at[i]);
      if (std::find(trigrams.begin(), trigrams.end(), trigram) == trigrams.end()) trigrams.push_back(trigram);
    }
    if (!expression.empty()) expression += " AND ";
    expression += '(';
    for (std::size_t i = 0; i < trigrams.size(); ++i) {
      if (i) expression += " AND ";
      append_quoted(expression, trigrams[i]);
    }
    expression += ')';
  }
  return expression;
}

// Needs at least one trigram: an empty list comes out as "()", which names nothing to look up.
std::string any_trigram_expression(const std::vector<std::string>& trigrams) {
  std::string expression = "(";
  for (std::size_t i = 0; i < trigrams.size(); ++i) {
    if (i) expression += " OR ";
    append_quoted(expression, trigrams[i]);
  }
  return expression + ")";
}

}  // namespace pagehaul
