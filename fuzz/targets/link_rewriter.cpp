// The link rewriter in page mode and in CSS mode, writing to /dev/null; the
// first byte chooses the mode. In CSS mode every follow-on entry it adds must be
// one the dispatcher can take: not empty, at most 511 bytes, no separator inside.
#include <cstring>
#include <string>

#include "engine/crawl_state.h"
#include "engine/link_rewriter.h"
#include "engine/matching.h"
#include "engine/output_file.h"
#include "fuzz_support.h"

using namespace pagehaul;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static EngineState* state = new EngineState;
  const RewriteMode mode = (data[0] & 1) ? RewriteMode::kCss : RewriteMode::kPage;
  std::string buffer(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t text_len = std::strlen(buffer.c_str());
  {
    std::lock_guard lock(state->list_lock);
    state->follow_on.clear();
  }
  OutputFile out("/dev/null", (data[0] & 2) ? OutputFile::Mode::kText : OutputFile::Mode::kBinary);
  fuzz::check(out.is_open(), "/dev/null opens");
  const int64_t written = rewrite_links(buffer.data(), out, mode, *state);
  fuzz::check(written >= 0, "a byte count");
  fuzz::check(std::strlen(buffer.c_str()) == text_len, "the text keeps its length");

  std::lock_guard lock(state->list_lock);
  const std::string& list = state->follow_on.bytes();
  std::size_t from = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] != kSeparator) continue;
    const std::size_t n = i - from;
    fuzz::check(n > 0 && n <= 511, "follow-on entry size");
    from = i + 1;
  }
  fuzz::check(from == list.size(), "every follow-on entry is terminated");
  return 0;
}
