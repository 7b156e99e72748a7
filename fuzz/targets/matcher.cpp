// The byte matchers: prefix_match, find_first_match and find_nocase, on a fuzzed
// alternative list and a fuzzed text (split at the input's first zero byte), and
// on the engine's own lists.
#include <cstring>

#include "base/matching.h"
#include "fuzz_support.h"

using namespace pagehaul;

namespace {

void run_list(const char* text, const char* list) {
  const std::size_t text_len = std::strlen(text);
  const int32_t k = prefix_match(text, list);
  fuzz::check(k >= -1 && k <= kPrefixAlternativeMax, "prefix length in range");
  fuzz::check(k <= static_cast<int32_t>(text_len), "prefix within the subject");

  int32_t length = -7;
  const char* found = find_first_match(text, list, &length);
  if (found) {
    fuzz::check(found >= text && found < text + text_len, "match inside the text");
    fuzz::check(length > 0 && length <= kFinderAlternativeMax, "match length in range");
    fuzz::check(found + length <= text + text_len, "match ends inside the text");
  } else {
    fuzz::check(length == -7, "length untouched without a match");
  }
  const char* nocase = find_nocase(text, list);
  if (nocase) fuzz::check(nocase >= text && nocase < text + text_len, "find_nocase inside the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const auto halves = fuzz::split_input(data, size);
  const char* text = halves.second.c_str();
  run_list(text, halves.first.c_str());
  for (const char* list : {kPageSupportList, kPictureList, kMusicList, kVideoList, kSchemeList})
    run_list(halves.first.c_str(), list);
  return 0;
}
