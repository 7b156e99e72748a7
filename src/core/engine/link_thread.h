#pragma once
// Finding the work of a page in its bytes: the link thread hands the references
// to files of the chosen kinds to workers; the link queueing (run by the page
// thread) appends the page's same-site anchors to the download queue file.
#include <cstdint>
#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace pagehaul {

struct Context;

// The link thread's search over a zero-terminated page, without dispatching:
// take receives each reference to hand out, resolved against base and folder,
// with the number of its kind counter, in page order. Answers true when the page
// was scanned to its end; false when take answered false or a reference of 512
// bytes or more ended the scan.
bool scan_references(const char* page, const std::string& search, std::string_view base, std::string_view folder,
                     const std::function<bool(std::string address, int16_t number)>& take);

// Thread body. 1 = scan finished, 0 = ended early.
int32_t link_thread(Context& ctx);

// Runs on the page thread after the page has been read.
void link_queueing(Context& ctx, const std::string& current_page);

// The dotted extension lists of the chosen kinds, each followed by a separator,
// in the order pages, pictures, music, flash, video.
std::string build_search_list(const std::array<int32_t, 6>& kinds);

}  // namespace pagehaul
