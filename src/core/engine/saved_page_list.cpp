#include "engine/saved_page_list.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_bytes.h"

namespace pagehaul {

namespace {

// Written to the file a block at a time.
constexpr std::size_t kBlock = 64 * 1024;

// A record: three fields, each its length (4 bytes, host order: the file is
// this process's own) and its bytes.
void append_field(std::string& out, const std::string& field) {
  const auto size = static_cast<uint32_t>(field.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out.append(field);
}

// Reads whole records from bytes into page; answers how many bytes they took,
// 0 when bytes does not hold the next record whole.
std::size_t read_record(std::string_view bytes, SavedPage& page) {
  std::size_t at = 0;
  for (std::string* field : {&page.address, &page.final_address, &page.path}) {
    uint32_t size = 0;
    if (bytes.size() - at < sizeof size) return 0;
    std::memcpy(&size, bytes.data() + at, sizeof size);
    at += sizeof size;
    if (bytes.size() - at < size) return 0;
    field->assign(bytes.data() + at, size);
    at += size;
  }
  return at;
}

}  // namespace

SavedPageList::SavedPageList(SavedPageList&& other) noexcept
    : folder_(std::move(other.folder_)),
      pending_(std::move(other.pending_)),
      fd_(std::exchange(other.fd_, -1)),
      file_failed_(std::exchange(other.file_failed_, false)),
      written_(std::exchange(other.written_, 0)),
      count_(std::exchange(other.count_, 0)) {
  other.pending_.clear();
}

SavedPageList SavedPageList::take() {
  SavedPageList taken(std::move(*this));
  folder_ = taken.folder_;
  return taken;
}

SavedPageList::~SavedPageList() {
  if (fd_ >= 0) ::close(fd_);
}

void SavedPageList::set_folder(std::string folder) { folder_ = std::move(folder); }

void SavedPageList::push_back(const SavedPage& page) {
  append_field(pending_, page.address);
  append_field(pending_, page.final_address);
  append_field(pending_, page.path);
  ++count_;
  if (pending_.size() >= kBlock) flush();
}

// Moves the pending records to the file; false (and they stay in memory, as
// every later one) when there is no file.
bool SavedPageList::flush() {
  if (pending_.empty()) return true;
  if (fd_ < 0 && !file_failed_ && !folder_.empty()) {
    fd_ = open_unnamed_file(folder_);
    file_failed_ = fd_ < 0;
  }
  if (fd_ < 0) return false;
  if (!write_all_bytes(fd_, pending_)) {
    // A full disk: what did not go stays in memory, and so does all that follows.
    ::close(fd_);
    fd_ = -1;
    file_failed_ = true;
    return false;
  }
  written_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
  pending_.shrink_to_fit();
  return true;
}

bool SavedPageList::for_each(const std::function<void(const SavedPage&)>& f) const {
  SavedPage page;
  std::string window;  // read from the file, records not yet given
  bool whole = true;
  if (written_ > 0) {
    if (fd_ < 0) return false;
    char block[kBlock];
    for (int64_t offset = 0; offset < written_;) {
      const ssize_t n = ::pread(fd_, block, sizeof block, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        whole = false;
        break;
      }
      offset += n;
      window.append(block, static_cast<std::size_t>(n));
      std::size_t at = 0;
      while (const std::size_t took = read_record(std::string_view(window).substr(at), page)) {
        f(page);
        at += took;
      }
      window.erase(0, at);
    }
    if (!window.empty()) whole = false;
  }
  // The records never written out follow the file's.
  std::size_t at = 0;
  while (const std::size_t took = read_record(std::string_view(pending_).substr(at), page)) {
    f(page);
    at += took;
  }
  return whole;
}

void SavedPageList::clear() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  file_failed_ = false;
  pending_.clear();
  pending_.shrink_to_fit();
  written_ = 0;
  count_ = 0;
}

}  // namespace pagehaul
