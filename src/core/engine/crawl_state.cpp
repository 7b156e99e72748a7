#include "engine/crawl_state.h"

#include <new>

namespace pagehaul {

namespace {
std::unique_ptr<char[]> zeroed(std::size_t size) {
  return std::unique_ptr<char[]>(new (std::nothrow) char[size]());
}
}  // namespace

bool create_shared_buffers(EngineState& state) {
  state.page_buffer = zeroed(kPageBufferSize);
  if (!state.page_buffer) return false;
  for (auto& slot : state.slots) {
    slot.thread.clear();
    slot.buffer = zeroed(kSlotBufferSize);
    if (!slot.buffer) return false;
  }
  return true;
}

void release_shared_buffers(EngineState& state) {
  state.page_buffer.reset();
  for (auto& slot : state.slots) slot.buffer.reset();
}

}  // namespace pagehaul
