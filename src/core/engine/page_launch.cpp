#include "engine/page_launch.h"

#include "context.h"
#include "engine/page_thread.h"
#include "engine/watchdog.h"

namespace pagehaul {

bool launch_page(Context& ctx, const char* address, const std::array<int32_t, 6>& kinds, Owner* owner) {
  EngineState& state = ctx.engine;
  state.job.address = address;
  state.job.kinds = kinds;
  state.job.owner = owner;
  state.job.address_copy.set(address ? address : "");

  auto page = start_counted(ctx.threads, state.work, [&ctx] { page_thread(ctx); });
  if (!page) return false;
  state.page_thread.set(page);
  auto watchdog = ctx.threads.start([&ctx] { watchdog_thread(ctx); });
  if (!watchdog) {
    page->request_stop();
    state.page_thread.clear();
    return false;
  }
  state.watchdog_thread.set(std::move(watchdog));
  return true;
}

}  // namespace pagehaul
