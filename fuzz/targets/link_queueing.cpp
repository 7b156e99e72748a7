// The link queueing of a page (its same-site links appended to urllist.txt),
// on any page bytes. Whatever the page holds, the queue file must stay readable:
// every entry the reader takes is storable, none holds 0x03, 0x07, NUL, CR or LF.
#include <cstring>
#include <memory>
#include <string>

#include "control/download_queue.h"
#include "engine/link_thread.h"
#include "engine/page_plan.h"
#include "fuzz_support.h"

using namespace pagehaul;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static auto ctx = fuzz::make_context();
  const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::shared_ptr<PagePlan> plan = plan_page(page, "http://127.0.0.1/a/page.html", {1, 1, 1, 1, 1, 1});
  queue_delete(*ctx);

  CrawlPosition& crawl = ctx->crawl;
  crawl.reset();
  crawl.depth_limit = kUnlimitedDepth;
  crawl.current_level = data[0] % 4;
  crawl.start_address.set("http://127.0.0.1/start.html");
  ctx->engine.site_name.set("127.0.0.1");
  CrawlQueueFile queue(*ctx);
  link_queueing(*plan, ctx->engine, queue, "http://127.0.0.1/a/page.html");

  const std::string file = fuzz::read_bytes(ctx->paths.queue_file);
  crawl.read_offset = 0;
  crawl.current_level = 0;
  crawl.written_level = 0;
  std::size_t taken_bytes = 0;
  while (const auto next = queue_take_next(*ctx)) {
    fuzz::check(is_storable_address(*next), "every queued address is storable");
    taken_bytes += next->size() + 1;
  }
  fuzz::check(crawl.read_offset == static_cast<int32_t>(file.size()), "the whole queue file is read back");
  fuzz::check(taken_bytes <= file.size(), "entries lie inside the file");
  return 0;
}
