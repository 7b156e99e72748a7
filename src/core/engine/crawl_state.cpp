#include "engine/crawl_state.h"

#include <new>

#include "engine/page_plan.h"

namespace pagehaul {

bool create_shared_buffers(EngineState& state) {
  state.page_buffer.clear();
  for (auto& slot : state.slots) {
    slot.thread.clear();
    // A worker's read buffer: made once and kept from page to page (clearing
    // seven of them for every page cost more than a small page's work).
    if (!slot.buffer) slot.buffer.reset(new (std::nothrow) char[kSlotBufferSize]);
    if (!slot.buffer) return false;
  }
  return true;
}

void release_shared_buffers(EngineState& state) {
  std::string().swap(state.page_buffer);
  state.plan.reset();
}

}  // namespace pagehaul
