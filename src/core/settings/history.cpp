#include "settings/history.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "context.h"
#include "engine/kinds.h"
#include "engine/matching.h"
#include "engine/save_paths.h"
#include "window_port.h"

namespace pagehaul {

namespace {

// An entry and its 0x03 always fit one block; a block without 0x03 is damage.
constexpr std::size_t kBlockSize = 2000;
constexpr std::size_t kEntryMax = kBlockSize - 1;

// Walks the entries of a history file block by block, as the file is never held whole.
class EntryReader {
 public:
  explicit EntryReader(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {}
  ~EntryReader() {
    if (f_) std::fclose(f_);
  }
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  enum class Next { kEntry, kEnd, kDamaged };
  Next next(std::string* entry) {
    if (!f_ || std::fseek(f_, position_, SEEK_SET) != 0) return Next::kEnd;
    std::string block(kBlockSize, '\0');
    block.resize(std::fread(block.data(), 1, kBlockSize, f_));
    if (block.empty()) return Next::kEnd;
    const std::size_t end = block.find(kSeparator);
    if (end == std::string::npos) return Next::kDamaged;
    entry->assign(block, 0, end);
    position_ += static_cast<long>(end) + 1;
    return Next::kEntry;
  }

 private:
  std::FILE* f_;
  long position_ = 0;
};

bool storable(std::string_view address) {
  if (address.empty() || address.size() > kEntryMax) return false;
  for (char c : address)
    if (c == kSeparator || c == kLevelMarkerEnd || c == '\0' || c == '\r' || c == '\n') return false;
  return true;
}

// A name that stays one folder directly inside the mode folder.
bool single_component(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool exists_no_follow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Removes the folder of an earlier by-site download of the address. The folder is
// always one level below <save root>/穗禾网站保存, never that folder itself nor
// anything above it: make_site_folder_name never answers "", "." or "..".
void remove_site_folder(Context& ctx, const std::string& address) {
  const int32_t k = prefix_match(address.c_str(), kSchemeList);
  if (!(k >= 7 && k < static_cast<int32_t>(address.size()) - 1)) return;
  const std::string name = make_site_folder_name(std::string_view(address).substr(static_cast<std::size_t>(k)));
  ctx.engine.site_folder_name.set(name);
  const std::string root = ctx.engine.settings.save_root.str();
  if (root.empty() || !single_component(name)) return;
  const std::string folder = root + "/" + kBySiteFolder + "/" + name;
  if (exists_no_follow(folder)) remove_folder_tree(folder);
}

// Writes the new history beside the old one and puts it in its place.
void replace_history(const Context& ctx, const std::string& bytes) {
  const std::string& temp = ctx.paths.history_temp_file;
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temp.c_str(), ctx.paths.history_file.c_str()) != 0)
    ::unlink(temp.c_str());
}

}  // namespace

std::vector<std::string> read_history(const std::string& history_file, std::size_t max) {
  std::vector<std::string> entries;
  EntryReader reader(history_file);
  std::string entry;
  while (entries.size() < max && reader.next(&entry) == EntryReader::Next::kEntry) entries.push_back(entry);
  return entries;
}

void list_history(Context& ctx, WindowPort& port) {
  port.set_address_history(read_history(ctx.paths.history_file, kHistoryListed));
}

HistoryStep history_step(Context& ctx, WindowPort& port, std::string_view address) {
  if (address.empty()) return HistoryStep::kCancelled;
  if (!storable(address)) return HistoryStep::kGoOn;
  // A scratch file left by an interrupted run is never taken for history.
  ::unlink(ctx.paths.history_temp_file.c_str());

  // Lookup, keeping the entries that follow the new one in the rewritten file.
  bool found = false;
  bool damaged = false;
  std::vector<std::string> kept;
  {
    EntryReader reader(ctx.paths.history_file);
    std::string entry;
    for (;;) {
      const EntryReader::Next next = reader.next(&entry);
      if (next == EntryReader::Next::kDamaged) {
        // Damage before the address was found leaves nothing worth keeping;
        // after it, the complete entries before the damage stay.
        damaged = !found;
        break;
      }
      if (next == EntryReader::Next::kEnd) break;
      if (entry == address) {
        found = true;
      } else if (kept.size() < kHistoryMax - 1) {
        kept.push_back(entry);
      }
      if (found && kept.size() == kHistoryMax - 1) break;
    }
  }

  if (found) {
    // During a batch or timed run nothing is asked.
    if (ctx.timed_run.repeat_count.is_none() && !port.ask_yes_no(kAskRedownload)) return HistoryStep::kCancelled;
    if (!ctx.engine.settings.save_by_kind) remove_site_folder(ctx, std::string(address));
  }

  std::string bytes(address);
  bytes += kSeparator;
  if (!damaged) {
    for (const std::string& entry : kept) {
      bytes += entry;
      bytes += kSeparator;
    }
  }
  replace_history(ctx, bytes);
  return HistoryStep::kGoOn;
}

}  // namespace pagehaul
