#pragma once
// Finding the work of a page in its bytes: the link thread hands the references
// to files of the chosen kinds to workers; the link queueing (run by the page
// thread) appends the page's same-site anchors to the download queue file.
#include <cstdint>
#include <array>
#include <string>

namespace pagehaul {

struct Context;

// Thread body. 1 = scan finished, 0 = ended early.
int32_t link_thread(Context& ctx);

// Runs on the page thread after the page has been read.
void link_queueing(Context& ctx, const std::string& current_page);

// The dotted extension lists of the chosen kinds, each followed by a separator,
// in the order pages, pictures, music, flash, video.
std::string build_search_list(const std::array<int32_t, 6>& kinds);

}  // namespace pagehaul
