#pragma once
#include <array>
#include <cstdint>

#include "engine/engine_parts.h"

namespace pagehaul {

// Fills the job record (address, kind flags in kind order, owner, address copy)
// and starts the page thread and the watchdog. Answers false when either cannot
// be created; a page thread already started is then sent a stop request and its
// handle cleared. Every thread of the page works with parts.
bool launch_page(const EngineParts& parts, const char* address, const std::array<int32_t, 6>& kinds, Owner* owner);

}  // namespace pagehaul
