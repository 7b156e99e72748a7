#pragma once
// How a session lays out what it saves (see file_places.h): kind folders with
// numbered names, or the site's own folders and names.
#include <cstdint>

namespace pagehaul {

enum class SaveLayout : uint8_t { kKinds = 0, kSite = 1 };

}  // namespace pagehaul
