/*
 * Tracks partial downloads per folder in folders_, which is filled from each folder's record the
 * first time that folder is touched. The record is read as a log: begin appends lines, and the
 * latest line for a place replaces earlier ones. left and begin mark entries as taken, and settle
 * relies on those marks to choose what to remove before it rewrites the records and empties the
 * map. Everything that touches folders_ runs under mutex_, which the functions ending in _locked
 * expect their caller to hold.
 */
#include "engine/partial_files.h"

#include <unistd.h>

#include "base/folder_record.h"
#include "base/output_file.h"
#include "base/save_tree.h"
#include "engine/name_book.h"

namespace pagehaul {

namespace {

// A record larger than this is not read: its partials are then left alone.
constexpr std::size_t kRecordReadMax = 4u * 1024 * 1024;
constexpr std::size_t kAddressFieldMax = 4096;

// An address and a validator that can stand in a record line.
bool is_usable_line(std::string_view key, std::string_view validator) {
  // Applied both when a line is read and when one is about to be written, so begin records nothing
  // that folder_locked would reject by this test.
  return !key.empty() && is_record_field(key, kAddressFieldMax) && is_record_field(validator, kValidatorMax);
}

std::string record_line(const std::string& place, const std::string& key, const std::string& validator) {
  std::string line;
  // The 3 covers two tabs and the newline.
  line.reserve(place.size() + key.size() + validator.size() + 3);
  line.append(place).append("\t").append(key).append("\t").append(validator).append("\n");
  return line;
}

}  // namespace

// The entry is inserted before the record is read, so a record that is absent or unreadable is
// tried once and its folder stays empty until settle. The returned reference survives later
// insertions, since unordered_map does not move its elements.
PartialFiles::Folder& PartialFiles::folder_locked(const std::string& folder) {
  auto [it, fresh] = folders_.try_emplace(folder);
  Folder& f = it->second;
  if (!fresh) return f;
  std::string bytes;
  const std::string header = std::string(kPartialRecordHeader) + "\n";
  // A record that does not begin as this program writes it names nothing to
  // continue or remove: the partials it might name are left alone.
  if (!read_folder_record(folder, kPartialRecordFile, kRecordReadMax, bytes) ||
      bytes.compare(0, header.size(), header) != 0)
    return f;
  std::size_t at = header.size();
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short by a kill
    const std::string_view line(bytes.data() + at, end - at);
    at = end + 1;
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    // Exactly two tabs are required: "a TAB b" and "a TAB b TAB c TAB d" are skipped, while "a TAB
    // b TAB" is split with an empty validator.
    if (tab2 == std::string_view::npos || line.find('\t', tab2 + 1) != std::string_view::npos) continue;
    const std::string_view place = line.substr(0, tab1);
    const std::string_view key = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view validator = line.substr(tab2 + 1);
    // settle joins the place to the folder and may delete the partial there, so a place that fails
    // the check must not enter the map.
    if (!is_safe_place(place) || !is_usable_line(key, validator)) continue;
    Entry& entry = f.by_place[std::string(place)];  // a later line for the same file wins
    entry.key = std::string(key);
    entry.validator = std::string(validator);
  }
  return f;
}

bool PartialFiles::place_of(const std::string& path, std::string& folder, std::string& place) {
  folder = names_.folder_of(path);
  if (folder.empty()) return false;
  // The 1 skips the slash: folder "/s/site" and path "/s/site/img/a.jpg" give "img/a.jpg".
  place = path.substr(folder.size() + 1);
  return is_safe_place(place);
}

void PartialFiles::enter(const std::string& path) {
  const std::string folder = names_.folder_of(path);
  if (folder.empty()) return;
  std::lock_guard lock(mutex_);
  // Loading is the whole effect: settle visits only folders present in folders_.
  folder_locked(folder);
}

bool PartialFiles::left(std::string_view key, const std::string& path, LeftPartial& out) {
  std::string folder, place;
  if (!place_of(path, folder, place)) return false;
  std::lock_guard lock(mutex_);
  Folder& f = folder_locked(folder);
  const auto it = f.by_place.find(place);
  if (it == f.by_place.end()) return false;
  it->second.taken = true;
  if (it->second.key != key) return false;  // another address's bytes: started anew
  const int64_t size = OutputFile::partial_size(path);
  if (size <= 0) return false;
  out.size = size;
  out.validator = it->second.validator;
  return true;
}

bool PartialFiles::begin(std::string_view key, const std::string& path, const std::string& validator) {
  std::string folder, place;
  if (!place_of(path, folder, place) || !is_usable_line(key, validator)) return false;
  std::lock_guard lock(mutex_);
  Folder& f = folder_locked(folder);
  Entry& entry = f.by_place[place];
  // Must be compared before the fields are overwritten. A new entry has an empty key, which
  // is_usable_line has ruled out for the argument, so it never compares equal and its line is
  // appended.
  const bool same = entry.key == key && entry.validator == validator;
  entry.key = std::string(key);
  entry.validator = validator;
  entry.taken = true;
  f.changed = true;
  return same || append_locked(f, folder, place, entry);
}

bool PartialFiles::append_locked(Folder& f, const std::string& folder, const std::string& place, const Entry& entry) {
  // One attempt to open per folder until settle: after a failure record_fd stays negative and
  // later appends return false at once.
  if (!f.record_tried) {
    f.record_tried = true;
    f.record_fd = open_folder_record(folder, kPartialRecordFile, kPartialRecordHeader);
  }
  return f.record_fd >= 0 && append_record_line(f.record_fd, record_line(place, entry.key, entry.validator));
}

void PartialFiles::settle() {
  std::lock_guard lock(mutex_);
  for (auto& [folder, f] : folders_) {
    // Folder has no destructor that closes the descriptor, so it must be closed before the map is
    // cleared.
    if (f.record_fd >= 0) ::close(f.record_fd);
    std::string bytes = std::string(kPartialRecordHeader) + "\n";
    bool any = false;
    bool removed = false;
    for (const auto& [place, entry] : f.by_place) {
      const std::string path = folder + "/" + place;
      if (!entry.taken) {
        OutputFile::remove_partial(path);
        removed = true;
        continue;
      }
      if (OutputFile::partial_size(path) < 0) continue;  // made whole, or given up
      bytes += record_line(place, entry.key, entry.validator);
      any = true;
    }
    // With no new line and no removal the file on disk stands, including one whose header was not
    // recognised.
    if (!f.changed && !removed) continue;
    if (!any) {
      remove_folder_record(folder, kPartialRecordFile);
      continue;
    }
    // Beside, then renamed: a kill meanwhile leaves the appended record whole.
    OutputFile out(folder + "/" + kPartialRecordFile, OutputFile::Mode::kBinary);
    if (!out.is_open() || !out.write(bytes) || !out.close()) out.discard();
  }
  // The next use of a folder reads its record from disk again, with no taken marks carried over.
  folders_.clear();
}

}  // namespace pagehaul
