#pragma once
// The end of a session: links between the pages it saved point at the saved
// files, so a saved site can be read from disk page to page.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/crawl_state.h"
#include "engine/engine_thread.h"
#include "engine/file_places.h"

namespace pagehaul {

// What one relinking did: the pages it read from disk (one read per page on
// the session's list), and those of them it wrote anew.
struct RelinkCount {
  uint64_t pages_read = 0;
  uint64_t pages_rewritten = 0;
};

// Rewrites the anchors (and forms, frames, links and refreshes) of every page
// saved in this session: one to a page saved in this session names that page's
// file (relative, "#fragment" kept), and so does one to a page an earlier
// session saved into the same folder (its name book knows it) that is still
// there; every other keeps its absolute address. Then forgets the pages. Called
// on the thread that ends the session, once no engine thread of a page runs;
// with threads given, pages are relinked by helpers it starts there as well
// (kRelinkThreads threads at most, the caller's included), all ended on return.
inline constexpr unsigned kRelinkThreads = 4;
RelinkCount relink_saved_pages(EngineState& state, ThreadRegistry* threads = nullptr);

}  // namespace pagehaul
