#include "engine/crawl_state.h"

#include <new>

#include "engine/page_plan.h"

namespace pagehaul {

namespace {
std::unique_ptr<char[]> zeroed(std::size_t size) {
  return std::unique_ptr<char[]>(new (std::nothrow) char[size]());
}
}  // namespace

bool create_shared_buffers(EngineState& state) {
  state.page_buffer.clear();
  for (auto& slot : state.slots) {
    slot.thread.clear();
    slot.buffer = zeroed(kSlotBufferSize);
    if (!slot.buffer) return false;
  }
  return true;
}

void release_shared_buffers(EngineState& state) {
  std::string().swap(state.page_buffer);
  state.plan.reset();
  for (auto& slot : state.slots) slot.buffer.reset();
}

}  // namespace pagehaul
