// filter.kbv / allow.kbv: the dialog's reader, the address test's scan, and the
// writer, whose list must read back as it was written.
#include <string>

#include "fuzz_support.h"
#include "settings/filter_lists.h"

using namespace pagehaul;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string file = fuzz::scratch_folder() + "/filter.kbv";
  const auto halves = fuzz::split_input(data, size);
  fuzz::write_bytes(file, halves.first);
  const std::string& address = halves.second;

  for (bool ignore_case : {false, true}) {
    const KeywordScan scan = scan_keywords(file, address, ignore_case);
    fuzz::check(scan != KeywordScan::kNotOpened, "the list file opens");
  }
  const KeywordList list = read_keyword_list(file);
  for (const std::string& keyword : list.keywords)
    fuzz::check(keyword.size() <= kKeywordMax, "keywords at most 255 bytes");

  // Written and read back: the same flags and the keywords the writer keeps.
  if (!list.flags_read) return 0;
  fuzz::check(write_keyword_list(file, list), "the list is written");
  const KeywordList again = read_keyword_list(file);
  fuzz::check(again.flags_read && again.on == list.on && again.ignore_case == list.ignore_case, "flags kept");
  std::vector<std::string> kept;
  for (const std::string& keyword : list.keywords)
    if (!keyword.empty() && keyword.size() <= kKeywordMax && keyword.find('\003') == std::string::npos)
      kept.push_back(keyword);
  fuzz::check(again.keywords == kept, "keywords read back as written");
  return 0;
}
