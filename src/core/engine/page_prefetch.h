#pragma once
// Prompt timing: while a page's files download, the bodies of the next queued
// pages are fetched into the session cache, so that the next page starts without
// waiting for its server. Each page is still started, named and saved in queue
// order exactly as before; only where its bytes come from changes.

namespace pagehaul {

struct Context;

// How many queued pages are fetched ahead, each on a thread of its own (at once,
// as a browser's tabs would), each with its own kept connections.
inline constexpr int kPrefetchPages = 4;

// Runs on the page thread once the page is handed over: starts one counted
// thread per next page the owner names that the session has not fetched yet.
void start_page_prefetch(Context& ctx);

}  // namespace pagehaul
