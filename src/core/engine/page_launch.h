#pragma once
#include <array>
#include <cstdint>

namespace pagehaul {

struct Context;
class Owner;

// Fills the job record (address, kind flags in kind order, owner, address copy)
// and starts the page thread and the watchdog. Answers false when either cannot
// be created; a page thread already started is then sent a stop request and its
// handle cleared.
bool launch_page(Context& ctx, const char* address, const std::array<int32_t, 6>& kinds, Owner* owner);

}  // namespace pagehaul
