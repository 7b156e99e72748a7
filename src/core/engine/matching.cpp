#include "engine/matching.h"

#include <cstring>

namespace pagehaul {

namespace {

inline bool bytes_match(char pattern, char text) {
  if (pattern == text) return true;
  const unsigned char p = static_cast<unsigned char>(pattern);
  const unsigned char t = static_cast<unsigned char>(text);
  if (p >= 'a' && p <= 'z') return t == p - 'a' + 'A';
  if (p >= 'A' && p <= 'Z') return t == p - 'A' + 'a';
  return false;
}

// Length of the alternative at list (up to the separator or the end).
inline int alternative_length(const char* alt) {
  int n = 0;
  while (alt[n] != '\0' && alt[n] != kSeparator) ++n;
  return n;
}

// Does the alternative (length n) occur at text? Never reads past text's terminator.
inline bool occurs_at(const char* text, const char* alt, int n) {
  for (int i = 0; i < n; ++i) {
    if (text[i] == '\0') return false;
    if (!bytes_match(alt[i], text[i])) return false;
  }
  return true;
}

}  // namespace

int32_t prefix_match(const char* subject, const char* list) {
  if (!subject || !list || !*subject || !*list) return 0;
  const char* alt = list;
  for (;;) {
    const int full = alternative_length(alt);
    if (full == 0) return 0;  // empty alternative ends the search
    const int n = full > kPrefixAlternativeMax ? kPrefixAlternativeMax : full;
    int i = 0;
    while (i < n && subject[i] != '\0' && bytes_match(alt[i], subject[i])) ++i;
    if (i == n) {
      if (subject[i] == '\0') return -1;
      return n;
    }
    if (alt[full] == '\0') return 0;
    alt += full + 1;
  }
}

const char* find_first_match(const char* text, const char* list, int32_t* length) {
  if (!text || !list || !*text || !*list) return nullptr;
  const std::size_t text_len = std::strlen(text);
  const char* best = nullptr;
  int32_t best_len = 0;
  const char* alt = list;
  for (;;) {
    const int full = alternative_length(alt);
    if (full > 0) {
      const int n = full > kFinderAlternativeMax ? kFinderAlternativeMax : full;
      // Only positions before the current best can improve it.
      const char* limit = best ? best : text + text_len;
      for (const char* p = text; p < limit && static_cast<std::size_t>(text + text_len - p) >= static_cast<std::size_t>(n); ++p) {
        if (bytes_match(alt[0], *p) && occurs_at(p, alt, n)) {
          best = p;
          best_len = n;
          break;
        }
      }
    }
    if (alt[full] == '\0') break;
    alt += full + 1;
  }
  if (best && length) *length = best_len;
  return best;
}

FirstMatchScanner::FirstMatchScanner(const char* text, const char* list)
    : text_(text), end_(text ? text + std::strlen(text) : nullptr), list_(list) {
  if (!text || !list) return;
  for (const char* alt = list;;) {
    const int full = alternative_length(alt);
    if (full > 0) {
      if (count_ == kScannerAlternativeMax) {
        too_many_ = true;
        return;
      }
      Alternative& a = alternatives_[count_++];
      a.bytes = alt;
      a.length = full > kFinderAlternativeMax ? kFinderAlternativeMax : full;
      a.searched_from = end_;  // nothing looked at yet: the first call searches
      a.found = nullptr;
    }
    if (alt[full] == '\0') break;
    alt += full + 1;
  }
}

// The first occurrence of the alternative at or after from (nullptr when none).
// A byte that is not a letter is found with memchr; a letter in either case by
// folding the text byte (c | 0x20 is the lower letter only for its two cases).
void FirstMatchScanner::search(Alternative& alt, const char* from) const {
  alt.found = nullptr;
  if (from > end_ || end_ - from < alt.length) return;
  const char* const last = end_ - alt.length;  // the last position it fits at
  const unsigned char first = static_cast<unsigned char>(alt.bytes[0]);
  const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
  const unsigned char folded = static_cast<unsigned char>(first | 0x20);
  for (const char* p = from; p <= last; ++p) {
    if (letter) {
      while (p <= last && (static_cast<unsigned char>(*p) | 0x20) != folded) ++p;
      if (p > last) return;
    } else {
      p = static_cast<const char*>(std::memchr(p, first, static_cast<std::size_t>(last - p) + 1));
      if (!p) return;
    }
    if (occurs_at(p + 1, alt.bytes + 1, alt.length - 1)) {
      alt.found = p;
      return;
    }
  }
}

const char* FirstMatchScanner::next(const char* from, int32_t* length) {
  if (too_many_ || (from && text_ && from < text_)) return find_first_match(from, list_, length);
  if (!from || !text_ || from >= end_) return nullptr;
  const char* best = nullptr;
  int32_t best_len = 0;
  for (int i = 0; i < count_; ++i) {
    Alternative& a = alternatives_[i];
    if (from < a.searched_from || (a.found && a.found < from)) {
      a.searched_from = from;
      search(a, from);
    }
    // A kept occurrence the caller has since blanked: the next one lies behind it.
    while (a.found && !occurs_at(a.found, a.bytes, a.length)) search(a, a.found + 1);
    if (a.found && (!best || a.found < best)) {
      best = a.found;
      best_len = a.length;
    }
  }
  if (best && length) *length = best_len;
  return best;
}

const char* find_nocase(const char* text, const char* needle) {
  if (!text || !needle || !*text || !*needle) return nullptr;
  const int n = static_cast<int>(std::strlen(needle));
  for (const char* p = text; *p; ++p)
    if (occurs_at(p, needle, n)) return p;
  return nullptr;
}

const char* reference_start(const char* buffer, const char* match) {
  if (!buffer || !match || match < buffer) return nullptr;
  static constexpr char kReferenceBytes[] = "+-=/?%&#_.:";
  for (const char* q = match;; --q) {
    const unsigned char c = static_cast<unsigned char>(*q);
    if (c == '(' || c == '\'' || c == '"') return q + 1;
    const bool ascii_alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!(ascii_alnum || (c != 0 && std::strchr(kReferenceBytes, c)))) return nullptr;
    const int32_t k = prefix_match(q, kLinkAttributeList);
    if (k > 0) return q + k;
    if (q == buffer) return nullptr;
  }
}

}  // namespace pagehaul
