#include "engine/page_launch.h"

#include "engine/page_thread.h"

namespace pagehaul {

bool launch_page(const EngineParts& parts, const std::string& address, const std::array<int32_t, 6>& kinds,
                 Owner* owner) {
  EngineState& state = parts.state;
  // The job's address lives in the job record itself: it changes only once none
  // of the page's threads runs any more.
  state.job.address_copy.set(address);
  state.job.address = state.job.address_copy.c_str();
  state.job.kinds = kinds;
  state.job.owner = owner;

  auto page = start_counted(parts.threads, state.work, [parts] { page_thread(parts); });
  if (!page) return false;
  state.page_thread.set(std::move(page));
  return true;
}

}  // namespace pagehaul
