/*
 * Decides by plain substring search whether a page really answers a query, scores it, and cuts the
 * snippet shown for it. The terms are folded once, in the constructor, which also settles how far
 * pages must be folded. Pages and titles have to go through this object's fold() before they are
 * tested or counted, or the two sides would not compare. The counts and length of each page then
 * feed relevance(), with an average length that the caller works out over the pages ranked
 * together.
 */
#include "index/page_match.h"

#include <algorithm>

namespace pagehaul {

namespace {

// The snippet: characters shown before the first match, and in all.
constexpr std::size_t kSnippetLead = 30;
constexpr std::size_t kSnippetChars = 120;
constexpr char kEllipsis[] = "…";
// What a match in each column is worth, and bm25's usual constants.
constexpr double kTitleWeight = 10.0;
constexpr double kAddressWeight = 2.0;
constexpr double kTextWeight = 1.0;
constexpr double kSaturation = 1.2;     // k1
constexpr double kLengthWeight = 0.75;  // b

std::size_t occurrences(std::string_view text, std::string_view term) {
  std::size_t n = 0;
  // Matches do not overlap: the search resumes after the whole term, so "aa" counts twice in
  // "aaaa", not three times.
  for (std::size_t at = text.find(term); at != std::string_view::npos; at = text.find(term, at + term.size())) ++n;
  return n;
}

// Back from at over at most n characters (never into the middle of one).
std::size_t back_chars(std::string_view s, std::size_t at, std::size_t n) {
  while (at > 0 && n > 0) {
    --at;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    --n;
  }
  return at;
}
std::size_t forward_chars(std::string_view s, std::size_t at, std::size_t n) {
  while (at < s.size() && n > 0) {
    ++at;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    --n;
  }
  return at;
}

}  // namespace

PageMatch::PageMatch(const SearchTerms& terms) {
  for (const std::string& term : terms.all()) {
    folded_.push_back(fold_case(term));
    // The most demanding term sets the folding for whole pages; taking the maximum relies on
    // CaseFold's values running from least to most folding.
    how_ = std::max(how_, fold_needed(term));
  }
}

FoldedPage PageMatch::fold(std::string_view title, std::string_view address, std::string_view text) const {
  return {fold_case(title, how_), fold_case(address, how_), fold_case(text, how_)};
}

bool PageMatch::holds_every_term(const FoldedPage& page) const {
  // Each column is searched by itself, so a term never matches across two of them, while different
  // terms may be found in different columns. With no terms the answer is true.
  return std::all_of(folded_.begin(), folded_.end(), [&](const std::string& term) {
    return page.title.find(term) != std::string::npos || page.address.find(term) != std::string::npos ||
           page.text.find(term) != std::string::npos;
  });
}

bool PageMatch::title_holds_every_term(std::string_view folded_title) const {
  return std::all_of(folded_.begin(), folded_.end(),
                     [&](const std::string& term) { return folded_title.find(term) != std::string_view::npos; });
}

std::vector<double> PageMatch::weighted_counts(const FoldedPage& page) const {
  std::vector<double> counts;
  for (const std::string& term : folded_)
    counts.push_back(kTitleWeight * static_cast<double>(occurrences(page.title, term)) +
                     kAddressWeight * static_cast<double>(occurrences(page.address, term)) +
                     kTextWeight * static_cast<double>(occurrences(page.text, term)));
  return counts;
}

double PageMatch::length(const FoldedPage& page) {
  return static_cast<double>(page.title.size() + page.address.size() + page.text.size());
}

double PageMatch::relevance(const std::vector<double>& weighted_counts, double length, double average_length) {
  // A page of average length gets 1.2, one twice as long 2.1. The floor of 1.0 keeps an average of
  // zero from dividing by zero.
  const double norm = kSaturation * (1 - kLengthWeight + kLengthWeight * length / std::max(average_length, 1.0));
  double score = 0;
  // At average length a weighted count of 1 adds 1.0 and one of 10 about 1.96; no term can add
  // more than 2.2, so repeating one word cannot outweigh matching several.
  for (const double weighted : weighted_counts) score += weighted * (kSaturation + 1) / (weighted + norm);
  return score;
}

void PageMatch::make_snippet(const std::string& text, const std::string& folded_text, SearchHit& hit) const {
  // Folding keeps every byte where it is, so offsets found in the folded text hold in the text.
  std::size_t first = std::string::npos;
  // npos is the largest value, so a term missing from the text never wins the minimum.
  for (const std::string& t : folded_) first = std::min(first, folded_text.find(t));
  // The terms may stand in the title or address only; the snippet then shows the start of the
  // text.
  if (first == std::string::npos) first = 0;
  const std::size_t start = back_chars(text, first, kSnippetLead);
  const std::size_t end = forward_chars(text, start, kSnippetChars);
  std::string window;
  if (start > 0) window += kEllipsis;
  bool space = false;
  for (std::size_t i = start; i < end; ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\t' || c == ' ' || c == '\r') {
      space = true;
      continue;
    }
    // A run of white space is written as one space, and only once another character follows, so
    // none is left at either end or right after the leading ellipsis.
    if (space && !window.empty() && window != kEllipsis) window += ' ';
    space = false;
    window += c;
  }
  if (end < text.size()) window += kEllipsis;
  hit.snippet = window;
  // The ellipsis and the collapsed spaces have shifted the offsets, so matches are looked for
  // again in the window itself; marks are byte offsets and lengths in hit.snippet.
  const std::string folded_window = fold_case(window, how_);
  std::vector<std::pair<std::size_t, std::size_t>> marks;
  for (const std::string& t : folded_) {
    // The search below advances by the term's size and would never move on for an empty one.
    if (t.empty()) continue;
    for (std::size_t at = folded_window.find(t); at != std::string::npos; at = folded_window.find(t, at + t.size()))
      marks.emplace_back(at, t.size());
  }
  std::sort(marks.begin(), marks.end());
  hit.marks.clear();
  for (const auto& mark : marks) {
    // Overlapping or touching marks become one: (3,4) and (5,6) give (3,8). Sorting by offset
    // means only the last mark needs comparing.
    if (!hit.marks.empty() && mark.first <= hit.marks.back().first + hit.marks.back().second) {
      const std::size_t end_at = std::max(hit.marks.back().first + hit.marks.back().second, mark.first + mark.second);
      hit.marks.back().second = end_at - hit.marks.back().first;
    } else {
      hit.marks.push_back(mark);
    }
  }
}

}  // namespace pagehaul
