#include "engine/crawl_state.h"

#include <new>

namespace pagehaul {

bool prepare_worker_slots(EngineState& state) {
  for (auto& slot : state.slots) {
    slot.thread.clear();
    // A worker's read buffer: made once and kept from page to page (clearing
    // seven of them for every page cost more than a small page's work).
    if (!slot.buffer) slot.buffer.reset(new (std::nothrow) char[kSlotBufferSize]);
    if (!slot.buffer) return false;
  }
  return true;
}

}  // namespace pagehaul
