/*
 * Keeps a key set in step with the queue file by comparing file sizes. contains() checks the size
 * at each question, while contains_synced() relies on an earlier sync(). added() advances set and
 * size together, so our own appends cause no reload.
 */
#include "control/queue_index.h"

#include <sys/stat.h>

namespace pagehaul {

namespace {

int64_t size_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace

void QueueIndex::sync_locked(const std::string& path, const Reader& read) {
  const int64_t size = size_of(path);
  // A rewrite to the same length passes this test, so code that replaces the file must call
  // forget().
  if (loaded_ && size == known_size_) return;
  keys_.clear();
  damaged_ = false;
  // Measured before the read: bytes another process appends meanwhile make the next size differ
  // and force a reload.
  known_size_ = size;
  loaded_ = true;
  if (size < 0) return;  // no file: nothing listed
  ++reads_;
  damaged_ = !read([this](std::string_view address) { keys_.insert(AddressKey::of(address)); });
}

bool QueueIndex::contains(const std::string& path, std::string_view address, const Reader& read) {
  std::lock_guard lock(mutex_);
  sync_locked(path, read);
  return damaged_ || keys_.contains(AddressKey::of(address));
}

void QueueIndex::sync(const std::string& path, const Reader& read) {
  std::lock_guard lock(mutex_);
  sync_locked(path, read);
}

bool QueueIndex::contains_synced(std::string_view address) {
  std::lock_guard lock(mutex_);
  return damaged_ || keys_.contains(AddressKey::of(address));
}

void QueueIndex::added(std::string_view address, uint64_t bytes) {
  std::lock_guard lock(mutex_);
  if (!loaded_) return;  // read whole at the next question anyway
  keys_.insert(AddressKey::of(address));
  // With no file known, -1 counts as 0: a 2-byte marker and a 21-byte entry give 23, the new
  // file's size.
  known_size_ = (known_size_ < 0 ? 0 : known_size_) + static_cast<int64_t>(bytes);
}

void QueueIndex::forget() {
  std::lock_guard lock(mutex_);
  loaded_ = false;
  keys_.clear();
  damaged_ = false;
  known_size_ = -1;
}

uint64_t QueueIndex::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace pagehaul
