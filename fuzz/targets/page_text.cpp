// The text extractor on any page bytes.
#include <string>

#include "engine/page_text.h"
#include "fuzz_support.h"

using namespace pagehaul;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);  // zero-terminated by std::string
  std::string text;
  const bool ok = extract_page_text(page.c_str(), text);
  if (!ok) fuzz::check(text.empty(), "a failed extraction leaves nothing");
  return 0;
}
