#pragma once
// Prompt timing: while a page's files download, the bodies of the next queued
// pages are fetched into the session cache, so that the next page starts without
// waiting for its server. Each page is still started, named and saved in queue
// order exactly as before; only where its bytes come from changes.

namespace pagehaul {

struct Context;

// How many queued pages are fetched ahead.
inline constexpr int kPrefetchPages = 4;

// Thread body, counted in the page's work: fetches the bodies of the owner's
// next pages that the session has not fetched yet. A stop request ends it.
void page_prefetch_thread(Context& ctx);

}  // namespace pagehaul
