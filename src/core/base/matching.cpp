#include "base/matching.h"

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
      for (const char* p = text;
           p < limit && static_cast<std::size_t>(text + text_len - p) >= static_cast<std::size_t>(n); ++p) {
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

namespace {

inline bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline unsigned char fold(unsigned char c) { return is_ascii_letter(c) ? static_cast<unsigned char>(c | 0x20) : c; }

}  // namespace

FirstMatchScanner::FirstMatchScanner(const char* text, const char* list)
    : text_(text), end_(text ? text + std::strlen(text) : nullptr), list_(list) {
  if (!text || !list) return;
  Alternative alternatives[kScannerAlternativeMax];
  int count = 0;
  for (const char* alt = list;;) {
    const int full = alternative_length(alt);
    if (full > 0) {
      if (count == kScannerAlternativeMax) {
        too_many_ = true;
        return;
      }
      alternatives[count++] = {alt, full > kFinderAlternativeMax ? kFinderAlternativeMax : full};
    }
    if (alt[full] == '\0') break;
    alt += full + 1;
  }
  // Groups in the order their first member is listed; members in list order.
  bool placed[kScannerAlternativeMax] = {};
  int member_count = 0;
  for (int i = 0; i < count; ++i) {
    if (placed[i]) continue;
    const unsigned char byte = fold(static_cast<unsigned char>(alternatives[i].bytes[0]));
    Group& group = groups_[group_count_++];
    group = {byte, is_ascii_letter(byte), member_count, 0, end_, nullptr, -1};
    for (int j = i; j < count; ++j) {
      if (placed[j] || fold(static_cast<unsigned char>(alternatives[j].bytes[0])) != byte) continue;
      placed[j] = true;
      members_[member_count++] = alternatives[j];
      ++group.count;
    }
  }
  // Nothing searched yet: searched_from = end_ makes the first call search.
}

int FirstMatchScanner::member_at(const Group& group, const char* p) const {
  for (int i = group.first; i < group.first + group.count; ++i)
    if (occurs_at(p, members_[i].bytes, members_[i].length)) return i;
  return -1;
}

// Walks the candidates of group from from on: memchr finds a byte that is not a
// letter, a letter is found in either case by folding the text byte (c | 0x20 is
// the lower letter only for its two cases). An alternative running into the
// terminator does not occur, as with the finder.
void FirstMatchScanner::search(Group& group, const char* from) const {
  group.found = nullptr;
  group.found_member = -1;
  for (const char* p = from; p < end_; ++p) {
    if (group.letter) {
      while (p < end_ && (static_cast<unsigned char>(*p) | 0x20) != group.byte) ++p;
      if (p == end_) return;
    } else {
      p = static_cast<const char*>(std::memchr(p, group.byte, static_cast<std::size_t>(end_ - p)));
      if (!p) return;
    }
    const int member = member_at(group, p);
    if (member >= 0) {
      group.found = p;
      group.found_member = member;
      return;
    }
  }
}

const char* FirstMatchScanner::next(const char* from, int32_t* length) {
  if (too_many_ || (from && text_ && from < text_)) return find_first_match(from, list_, length);
  if (!from || !text_ || from >= end_) return nullptr;
  const char* best = nullptr;
  int32_t best_len = 0;
  for (int g = 0; g < group_count_; ++g) {
    Group& group = groups_[g];
    if (from < group.searched_from || (group.found && group.found < from)) {
      group.searched_from = from;
      search(group, from);
    } else if (group.found && member_at(group, group.found) != group.found_member) {
      // The caller has blanked bytes of the kept match: no member occurred before
      // it, so the search goes on from there.
      search(group, group.found);
    }
    // Groups begin with different bytes: two never match at one position.
    if (group.found && (!best || group.found < best)) {
      best = group.found;
      best_len = members_[group.found_member].length;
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

}  // namespace pagehaul
