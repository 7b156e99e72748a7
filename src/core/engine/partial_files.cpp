#include "engine/partial_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include "base/output_file.h"
#include "base/save_tree.h"
#include "engine/name_book.h"

namespace pagehaul {

namespace {

// A record larger than this is not read: its partials are then left alone.
constexpr std::size_t kRecordReadMax = 4u * 1024 * 1024;

bool is_usable_field(std::string_view v) {
  if (v.size() > 4096) return false;
  for (const char c : v)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

// The record of folder, read through a folder opened without following links.
bool read_record(const std::string& folder, std::string& bytes) {
  const int dir = open_save_folder(folder);
  if (dir < 0) return false;
  const int fd = ::openat(dir, kPartialRecordFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  ::close(dir);
  if (fd < 0) return false;
  char block[16384];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (bytes.size() + static_cast<std::size_t>(n) > kRecordReadMax) {
      ok = false;
      break;
    }
    bytes.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

std::string record_line(const std::string& place, const std::string& key, const std::string& validator) {
  std::string line;
  line.reserve(place.size() + key.size() + validator.size() + 3);
  line.append(place).append("\t").append(key).append("\t").append(validator).append("\n");
  return line;
}

}  // namespace

PartialFiles::Folder& PartialFiles::folder_locked(const std::string& folder) {
  auto [it, fresh] = folders_.try_emplace(folder);
  Folder& f = it->second;
  if (!fresh) return f;
  std::string bytes;
  const std::string header = std::string(kPartialRecordHeader) + "\n";
  // A record that does not begin as this program writes it names nothing to
  // continue or remove: the partials it might name are left alone.
  if (!read_record(folder, bytes) || bytes.compare(0, header.size(), header) != 0) return f;
  std::size_t at = header.size();
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short by a kill
    const std::string_view line(bytes.data() + at, end - at);
    at = end + 1;
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos || line.find('\t', tab2 + 1) != std::string_view::npos) continue;
    const std::string_view place = line.substr(0, tab1);
    const std::string_view key = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view validator = line.substr(tab2 + 1);
    if (!is_safe_place(place) || key.empty() || !is_usable_field(key) || !is_usable_field(validator)) continue;
    Entry& entry = f.by_place[std::string(place)];  // a later line for the same file wins
    entry.key = std::string(key);
    entry.validator = std::string(validator);
  }
  return f;
}

bool PartialFiles::place_of(const std::string& path, std::string& folder, std::string& place) {
  folder = names_.folder_of(path);
  if (folder.empty()) return false;
  place = path.substr(folder.size() + 1);
  return is_safe_place(place);
}

void PartialFiles::enter(const std::string& path) {
  const std::string folder = names_.folder_of(path);
  if (folder.empty()) return;
  std::lock_guard lock(mutex_);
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

void PartialFiles::begin(std::string_view key, const std::string& path, const std::string& validator) {
  std::string folder, place;
  if (!place_of(path, folder, place) || key.empty() || !is_usable_field(key) || !is_usable_field(validator)) return;
  std::lock_guard lock(mutex_);
  Folder& f = folder_locked(folder);
  Entry& entry = f.by_place[place];
  const bool same = entry.key == key && entry.validator == validator;
  entry.key = std::string(key);
  entry.validator = validator;
  entry.taken = true;
  f.changed = true;
  if (!same) append_locked(f, folder, place, entry);
}

void PartialFiles::append_locked(Folder& f, const std::string& folder, const std::string& place, const Entry& entry) {
  if (!f.record_tried) {
    f.record_tried = true;
    const int dir = open_save_folder(folder);
    if (dir >= 0) {
      f.record_fd = ::openat(dir, kPartialRecordFile, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
      ::close(dir);
    }
    struct stat st;
    if (f.record_fd >= 0 && ::fstat(f.record_fd, &st) == 0 && st.st_size == 0) {
      const std::string header = std::string(kPartialRecordHeader) + "\n";
      [[maybe_unused]] const ssize_t n = ::write(f.record_fd, header.data(), header.size());
    }
  }
  if (f.record_fd < 0) return;
  const std::string line = record_line(place, entry.key, entry.validator);
  // One write per line: lines of workers side by side never interleave, and a
  // kill cuts at most the last one.
  [[maybe_unused]] const ssize_t n = ::write(f.record_fd, line.data(), line.size());
}

void PartialFiles::settle() {
  std::lock_guard lock(mutex_);
  for (auto& [folder, f] : folders_) {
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
    if (!f.changed && !removed) continue;
    if (!any) {
      const int dir = open_save_folder(folder);
      if (dir >= 0) {
        ::unlinkat(dir, kPartialRecordFile, 0);
        ::close(dir);
      }
      continue;
    }
    // Beside, then renamed: a kill meanwhile leaves the appended record whole.
    OutputFile out(folder + "/" + kPartialRecordFile, OutputFile::Mode::kBinary);
    if (!out.is_open() || !out.write(bytes) || !out.close()) out.discard();
  }
  folders_.clear();
}

}  // namespace pagehaul
