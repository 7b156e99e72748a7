#pragma once
// Runs one download session (a single address or a batch list) headless,
// printing what the main window would show. The main thread plays the UI
// thread: it runs the commands, the timer ticks and Ctrl-C.
#include <signal.h>

#include "cli_options.h"

namespace pagehaul {
struct Context;
}

namespace pagehaul::cli {

// Answers the exit status. stop_signals are blocked in every thread already
// (main blocks them before any thread exists); the session takes them by sigwait.
int run_session(pagehaul::Context& ctx, const Options& options, const sigset_t& stop_signals);

}  // namespace pagehaul::cli
