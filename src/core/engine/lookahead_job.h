#pragma once
// What a lane needs of the page that listed the work, copied: the next page's
// start reloads the settings and the job record while the lanes still work.
#include <array>
#include <cstdint>
#include <string>

#include "engine/crawl_state.h"

namespace pagehaul {

struct LookaheadJob {
  std::string address;
  std::array<int32_t, kKindCount> kinds{};
  EffectiveSettings settings;
  std::string site_name;  // the site the page is saved under (where its earlier copy lies)
  std::string extra_ca_file;
  long timeout_ms = 0;
};

}  // namespace pagehaul
