#pragma once
// pagehaul-cli --search and --reindex: the search index of the saved pages, in
// the data folder, on the main thread of the CLI.
#include "cli_options.h"

namespace pagehaul {
struct Context;
}

namespace pagehaul::cli {

// The most pages one --search prints.
inline constexpr std::size_t kSearchLimit = 50;

// Prints the pages matching options.query (or, with --json, one JSON array of
// them) and answers kExitAllSaved when one was found, kExitRefused when none
// was or the index cannot be used (stderr says why). A missing or damaged index
// is rebuilt from the save root first.
int run_search(Context& ctx, const Options& options);

// Rebuilds the rows of the save root (-P DIR, else the stored one, else the
// current folder) from its saved pages. kExitAllSaved, or kExitRefused when the
// index cannot be written.
int run_reindex(Context& ctx, const Options& options);

}  // namespace pagehaul::cli
