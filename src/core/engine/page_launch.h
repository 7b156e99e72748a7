#pragma once
// Starts the page thread of one page, counted in the page's work. The session's
// driver thread calls it and then waits for that work to end.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine_parts.h"

namespace pagehaul {

class Owner;
struct PageWork;

// Fills the page's job record (address, kinds, owner) and starts its page
// thread. False when the thread could not be created.
bool launch_page(const EngineParts& parts, const std::shared_ptr<PageWork>& page, const std::string& address,
                 const std::array<int32_t, 6>& kinds, Owner* owner);

}  // namespace pagehaul
