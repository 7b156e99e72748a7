#pragma once
// A query checked against one page's own words. The full-text index answers
// with candidates only (the pages holding every trigram of every term, in any
// order); a page is found when each term is a substring of its title, address
// or text, as the user typed it, case folded. The same terms rank the pages and
// mark the snippet. Pure; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/case_fold.h"
#include "index/search_index.h"
#include "index/search_query.h"

namespace pagehaul {

// One page's columns, case folded as the terms need (case_fold.h).
struct FoldedPage {
  std::string title;
  std::string address;
  std::string text;
};

class PageMatch {
 public:
  explicit PageMatch(const SearchTerms& terms);

  // A page's columns folded as far as these terms need (no further: folding
  // every text fully would cost more than reading it).
  FoldedPage fold(std::string_view title, std::string_view address, std::string_view text) const;
  std::string fold(std::string_view column) const { return fold_case(column, how_); }

  // Whether every term is in the title, the address or the text.
  bool holds_every_term(const FoldedPage& page) const;
  // Whether the (folded) title holds every term: a page about the query names it there.
  bool title_holds_every_term(std::string_view folded_title) const;
  // For each term, its occurrences in the page: one in the title counts 10, in
  // the address 2, in the text 1.
  std::vector<double> weighted_counts(const FoldedPage& page) const;
  static double length(const FoldedPage& page);
  // How well a page answers the query, higher better, from its weighted counts:
  // each term's saturating and weighed against the page's length as bm25 does
  // (the terms alike), average_length being that of the pages ranked together.
  static double relevance(const std::vector<double>& weighted_counts, double length, double average_length);
  // A stretch of text around the first match of any term, on one line, with
  // the matches marked; folded_text is the text folded.
  void make_snippet(const std::string& text, const std::string& folded_text, SearchHit& hit) const;

 private:
  std::vector<std::string> folded_;  // every term, folded
  CaseFold how_ = CaseFold::kNone;
};

}  // namespace pagehaul
