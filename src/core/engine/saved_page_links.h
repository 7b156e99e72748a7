#pragma once
// The end of a session: links between the pages it saved point at the saved
// files, so a saved site can be read from disk page to page.
#include <string>
#include <string_view>

#include "engine/crawl_state.h"

namespace pagehaul {

// Rewrites the anchors of every page saved in this session: an anchor to a page
// saved in this session names that page's file (relative, "#fragment" kept);
// every other anchor keeps its absolute address. Then forgets the pages. Called
// on the thread that ends the session, once no engine thread of a page runs.
void relink_saved_pages(EngineState& state);

// The path of `to` relative to the folder `from_folder` ("a/b" + "a/c/d" gives "../c/d").
std::string relative_path(std::string_view from_folder, std::string_view to);

}  // namespace pagehaul
