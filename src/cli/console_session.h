#pragma once
// Runs one download session (a single address or a batch list) headless,
// printing what the main window would show. The main thread plays the UI
// thread: it runs the commands, the timer ticks and Ctrl-C.
#include "cli_options.h"

namespace pagehaul {
struct Context;
}

namespace pagehaul::cli {

// Answers the exit status.
int run_session(pagehaul::Context& ctx, const Options& options);

}  // namespace pagehaul::cli
