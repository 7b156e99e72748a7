/*
 * Fills a page's job record, then starts the thread that works from it, so the thread finds the
 * record complete.
 */
#include "engine/page_launch.h"

#include "engine/page_thread.h"
#include "engine/page_work.h"

namespace pagehaul {

bool launch_page(const EngineParts& parts, const std::shared_ptr<PageWork>& page, const std::string& address,
                 const std::array<int32_t, 6>& kinds, Owner* owner) {
  page->job.address = address;
  page->job.kinds = kinds;
  page->job.owner = owner;
  const PageParts run{parts, page};
  // Captures run by value, because this frame may end before the thread does.
  auto thread = start_counted(parts.threads, parts.state.work, [run] { page_thread(run); });
  if (!thread) return false;
  page->page_thread.set(std::move(thread));
  return true;
}

}  // namespace pagehaul
