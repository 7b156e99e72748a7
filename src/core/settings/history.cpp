#include "settings/history.h"

#include <unistd.h>

#include "base/address_bytes.h"
#include "base/file_bytes.h"
#include "base/list_file.h"
#include "engine/crawl_state.h"
#include "settings/settings_context.h"
#include "window_port.h"

namespace pagehaul {

namespace {

// An entry and its 0x03 always fit one block; a block without 0x03 is damage.
constexpr std::size_t kBlockSize = kAddressCapacity;

}  // namespace

std::vector<std::string> read_history(const std::string& history_file, std::size_t max) {
  std::vector<std::string> entries;
  ListFileReader reader(history_file, kBlockSize);
  for (ListFileReader::Element e = reader.next(); entries.size() < max && e.kind == ListFileReader::Kind::kEntry;
       e = reader.next())
    entries.emplace_back(e.bytes);
  return entries;
}

void list_history(const SettingsContext& ctx, WindowPort& port) {
  port.set_address_history(read_history(ctx.paths.history_file, kHistoryListed));
}

HistoryStep history_step(SettingsContext& ctx, EngineState&, const AskYesNo& ask, std::string_view address) {
  if (address.empty()) return HistoryStep::kCancelled;
  if (!is_storable_address(address)) return HistoryStep::kGoOn;
  // A scratch file left by an interrupted run is never taken for history.
  ::unlink(ctx.paths.history_temp_file.c_str());

  // Lookup, keeping the entries that follow the new one in the rewritten file.
  bool found = false;
  bool damaged = false;
  std::vector<std::string> kept;
  {
    ListFileReader reader(ctx.paths.history_file, kBlockSize);
    for (;;) {
      const ListFileReader::Element next = reader.next();
      if (next.kind == ListFileReader::Kind::kUnterminated) {
        // Damage before the address was found leaves nothing worth keeping;
        // after it, the complete entries before the damage stay.
        damaged = !found;
        break;
      }
      if (next.kind != ListFileReader::Kind::kEntry) break;
      if (next.bytes == address) {
        found = true;
      } else if (kept.size() < kHistoryMax - 1) {
        kept.emplace_back(next.bytes);
      }
      if (found && kept.size() == kHistoryMax - 1) break;
    }
  }

  if (found) {
    // During a batch or timed run nothing is asked.
    // Yes updates the copy in place (the session asks the server what changed).
    if (ctx.timed_run.repeat_count.is_none() && (!ask || !ask(kAskRedownload))) return HistoryStep::kCancelled;
  }

  std::string bytes(address);
  bytes += kSeparator;
  if (!damaged) {
    for (const std::string& entry : kept) {
      bytes += entry;
      bytes += kSeparator;
    }
  }
  write_beside(ctx.paths.history_file, ctx.paths.history_temp_file, bytes);
  return HistoryStep::kGoOn;
}

}  // namespace pagehaul
