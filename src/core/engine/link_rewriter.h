#pragma once
// Writes a page (page mode) or a CSS/JS/archive file (CSS mode) to disk with its
// resource references pointing at the local copies the workers save.
#include <cstdint>

#include "engine/crawl_state.h"
#include "engine/output_file.h"

namespace pagehaul {

enum class RewriteMode { kPage, kCss };

// buffer: zero-terminated; changed in place by the dot-blanking after an
// extension. In CSS mode picture references are added to the follow-on list of
// state under its list lock. Answers the number of bytes written, 0 when a write
// failed.
int64_t rewrite_links(char* buffer, OutputFile& out, RewriteMode mode, EngineState& state);

}  // namespace pagehaul
