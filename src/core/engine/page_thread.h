#pragma once
#include <cstdint>

namespace pagehaul {

struct Context;

// Thread body: fetches the page of the job record into the page buffer, names
// it, queues its same-site links, creates the save folders, writes the record
// header, saves the page with its references rewritten, then hands the page to
// the text and link threads. Answers 1 when handed over, 0 on failure.
int32_t page_thread(Context& ctx);

}  // namespace pagehaul
