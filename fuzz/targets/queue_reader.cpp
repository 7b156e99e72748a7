// urllist.txt as the completion step walks it: every address taken is storable,
// the read offset only moves forward, and the walk ends. The first byte is the
// depth limit (index of the depth box), the rest is the file.
#include <string>

#include "control/download_queue.h"
#include "fuzz_support.h"

using namespace pagehaul;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static auto ctx = fuzz::make_context();
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::write_bytes(ctx->paths.queue_file, file);
  CrawlPosition& crawl = ctx->crawl;
  crawl.reset();
  crawl.queue_state = kLinksQueued;
  crawl.depth_limit = data[0] % 11;
  crawl.written_level = data[0] / 11 % 12;

  int taken = 0;
  for (;;) {
    const int32_t before = crawl.read_offset;
    const auto next = queue_take_next(*ctx);
    if (!next) break;
    fuzz::check(is_storable_address(*next), "only storable addresses are taken");
    fuzz::check(crawl.read_offset > before, "the read offset moves forward");
    fuzz::check(crawl.read_offset <= static_cast<int32_t>(file.size()), "the offset stays inside the file");
    fuzz::check(queue_contains(*ctx, *next), "a taken address is in the queue");
    fuzz::check(++taken <= static_cast<int>(file.size()), "the walk ends");
  }
  fuzz::check(crawl.read_offset >= 0 && crawl.read_offset <= static_cast<int32_t>(file.size()),
              "the offset stays inside the file");
  return 0;
}
