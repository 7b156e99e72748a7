#pragma once
// Letters folded to one case, the way the full-text index compares them: its
// trigram tokenizer ignores case, so whatever checks a page against a query
// (the match, the snippet's marks, the lookup of short terms among the
// index's trigrams) folds the same way. Pure functions; any thread.
#include <string>
#include <string_view>

namespace pagehaul {

// How much of a text must be folded for a term to be found in it as in the
// fully folded text: nothing for a term without letters (Chinese, digits,
// signs), ASCII only when its letters are all ASCII, else everything.
enum class CaseFold { kNone, kAscii, kFull };
CaseFold fold_needed(std::string_view term);

// The text with every letter in lower case: ASCII, and beyond it (kFull) each
// letter whose lower case takes as many UTF-8 bytes as it does (Latin, Greek,
// Cyrillic, fullwidth Latin and the rest), so that an offset into the folded
// text is the same offset into the text. Bytes that are not valid UTF-8 stay.
std::string fold_case(std::string_view text, CaseFold how = CaseFold::kFull);

}  // namespace pagehaul
