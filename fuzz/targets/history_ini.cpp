// history.ini: the reader, and the history step that records an address over
// whatever the file holds. The input is the file, then (after a zero byte) the
// address. The step never leaves the file holding more than 100 entries, always
// puts a storable address first, and leaves the file alone for an address it
// cannot hold.
#include <string>

#include "control/download_queue.h"
#include "fuzz_support.h"
#include "settings/history.h"
#include "support/headless_window_port.h"

using namespace pagehaul;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static auto ctx = fuzz::make_context();
  static auto* port = new HeadlessWindowPort;
  const auto halves = fuzz::split_input(data, size);
  fuzz::write_bytes(ctx->paths.history_file, halves.first);
  const std::string& address = halves.second;

  const auto before = read_history(ctx->paths.history_file, kHistoryMax + 5);
  for (const std::string& entry : before) fuzz::check(entry.size() < 2000, "entries fit a block");

  // No site folder is ever removed here: the save root is the scratch folder's.
  ctx->engine.settings.save_by_kind = true;
  ctx->engine.settings.save_root.set(fuzz::scratch_folder() + "/save");
  port->set_yes_no_answer(true);
  const HistoryStep step = history_step(
      *ctx, ctx->engine, [&](const char* question) { return port->ask_yes_no(question); }, address);
  if (address.empty()) {
    fuzz::check(step == HistoryStep::kCancelled, "an empty address cancels");
    return 0;
  }
  const auto after = read_history(ctx->paths.history_file, kHistoryMax + 5);
  if (!is_storable_address(address) || address.size() > 1999) {
    fuzz::check(after == before, "an address the file cannot hold leaves it as it was");
  } else {
    fuzz::check(after.size() <= kHistoryMax, "at most 100 entries");
    fuzz::check(!after.empty() && after.front() == address, "the address is the newest entry");
    for (std::size_t i = 1; i < after.size(); ++i) fuzz::check(after[i] != address, "each entry at most once");
  }
  return 0;
}
