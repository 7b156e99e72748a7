#include "engine/page_launch.h"

#include "engine/page_thread.h"
#include "engine/watchdog.h"

namespace pagehaul {

bool launch_page(const EngineParts& parts, const char* address, const std::array<int32_t, 6>& kinds, Owner* owner) {
  EngineState& state = parts.state;
  state.job.address = address;
  state.job.kinds = kinds;
  state.job.owner = owner;
  state.job.address_copy.set(address ? address : "");

  auto page = start_counted(parts.threads, state.work, [parts] { page_thread(parts); });
  if (!page) return false;
  state.page_thread.set(page);
  auto watchdog = parts.threads.start([parts] { watchdog_thread(parts.state, parts.timings); });
  if (!watchdog) {
    page->request_stop();
    state.page_thread.clear();
    return false;
  }
  state.watchdog_thread.set(std::move(watchdog));
  return true;
}

}  // namespace pagehaul
