#include "engine/session_cache.h"

#include "engine/engine_thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace pagehaul {

namespace {

// A file with no name in folder, for this process alone: nothing is left behind
// however the program ends.
int open_unnamed_file(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without unnamed files: a fresh name, removed at once.
  std::string name = folder + "/.session-cache-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

bool write_at(int fd, const char* data, std::size_t length, int64_t offset) {
  while (length > 0) {
    const ssize_t n = ::pwrite(fd, data, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// The first length bytes of source into fd at offset: in the kernel where it
// can, else through a small buffer (a kept file may be large).
bool copy_into(int source, int fd, int64_t length, int64_t offset) {
  loff_t from = 0;
  loff_t to = offset;
  while (length > 0) {
    const ssize_t n = ::copy_file_range(source, &from, fd, &to, static_cast<std::size_t>(length), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) return false;
    length -= n;
  }
  char block[64 * 1024];
  while (length > 0) {
    const ssize_t n =
        ::pread(source, block, std::min<std::size_t>(sizeof block, static_cast<std::size_t>(length)), from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !write_at(fd, block, static_cast<std::size_t>(n), to)) return false;
    from += n;
    to += n;
    length -= n;
  }
  return true;
}

}  // namespace

SessionCache::~SessionCache() {
  clear();
  if (fd_ >= 0) ::close(fd_);
}

void SessionCache::set_folder(std::string folder) {
  std::lock_guard lock(mutex_);
  folder_ = std::move(folder);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  end_ = 0;
  held_ = 0;
  ++generation_;
}

int64_t SessionCache::reserve_locked(int64_t length) {
  if (folder_.empty() || held_ + length > bytes_max_) return -1;
  if (fd_ < 0 && (fd_ = open_unnamed_file(folder_)) < 0) return -1;
  const int64_t offset = end_;
  end_ += length;
  held_ += length;
  return offset;
}

void SessionCache::add_written(const std::string& url, const std::string& final_url, int64_t size, const Room& room,
                               bool written) {
  std::lock_guard lock(mutex_);
  // Written into a session that has ended since: its room is gone with it.
  if (room.generation != generation_) return;
  // A failed write, or bytes another thread kept first, only waste their room
  // on disk; it no longer counts against the bound.
  const std::string kept_final = final_url == url ? std::string() : final_url;
  if (!written ||
      !entries_.emplace(AddressKey::of(url), Entry{0, kept_final, room.offset, room.length, size, room.generation})
           .second)
    held_ -= room.length;
}

SessionCache::Entry SessionCache::answer(const std::string& url, const Entry& stored) {
  Entry entry = stored;
  if (entry.ok() && entry.final_url.empty()) entry.final_url = url;
  return entry;
}

std::optional<SessionCache::Entry> SessionCache::find(const std::string& url) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(AddressKey::of(url));
  if (it == entries_.end()) return std::nullopt;
  return answer(url, it->second);
}

bool SessionCache::claim(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (folder_.empty() || entries_.count(AddressKey::of(url))) return false;
  return claimed_.insert(url).second;
}

void SessionCache::unclaim(const std::string& url) {
  {
    std::lock_guard lock(mutex_);
    claimed_.erase(url);
  }
  unclaimed_.notify_all();
}

std::optional<SessionCache::Entry> SessionCache::find_when_fetched(const std::string& url) const {
  const StopToken& token = current_stop_token();
  std::unique_lock lock(mutex_);
  // A stop request does not signal this wait: it is seen within one slice.
  while (claimed_.count(url) != 0 && !token.stop_requested()) unclaimed_.wait_for(lock, std::chrono::milliseconds(100));
  const auto it = entries_.find(AddressKey::of(url));
  if (it == entries_.end()) return std::nullopt;
  return answer(url, it->second);
}

void SessionCache::keep_file(const std::string& url, const std::string& final_url, int64_t size,
                             const std::string& source) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  keep_open_file(url, final_url, size, in);
  ::close(in);
}

void SessionCache::keep_open_file(const std::string& url, const std::string& final_url, int64_t size, int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size > kFileMax) return;
  const std::optional<Room> room = reserve(url, st.st_size);
  if (room) add_written(url, final_url, size, *room, copy_into(fd, room->fd, room->length, room->offset));
}

int SessionCache::open_scratch_file() const {
  std::string folder;
  {
    std::lock_guard lock(mutex_);
    folder = folder_;
  }
  return folder.empty() ? -1 : open_unnamed_file(folder);
}

void SessionCache::keep_bytes(const std::string& url, const std::string& final_url, int64_t size,
                              std::string_view bytes) {
  if (static_cast<int64_t>(bytes.size()) > kFileMax) return;
  const std::optional<Room> room = reserve(url, static_cast<int64_t>(bytes.size()));
  if (!room) return;
  add_written(url, final_url, size, *room, write_at(room->fd, bytes.data(), bytes.size(), room->offset));
}

std::optional<SessionCache::Room> SessionCache::reserve(const std::string& url, int64_t length) {
  std::lock_guard lock(mutex_);
  if (entries_.count(AddressKey::of(url))) return std::nullopt;
  const int64_t offset = reserve_locked(length);
  if (offset < 0) return std::nullopt;
  return Room{fd_, offset, length, generation_};
}

bool SessionCache::read(const Entry& entry, std::string& out) const {
  int fd = -1;
  {
    std::lock_guard lock(mutex_);
    if (entry.session == generation_) fd = fd_;
  }
  out.clear();
  if (fd < 0 || entry.length < 0 || entry.length > kFileMax) return false;
  out.resize(static_cast<std::size_t>(entry.length));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(entry.offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out.clear();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void SessionCache::drop(const std::string& url) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(AddressKey::of(url));
  if (it == entries_.end() || !it->second.ok()) return;
  const Entry& entry = it->second;
  // The file keeps its length (later entries lie behind), only the blocks go;
  // every file system that has unnamed files can punch holes.
  if (fd_ >= 0 && entry.length > 0 && entry.session == generation_) {
    (void)::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(entry.offset),
                      static_cast<off_t>(entry.length));
    held_ -= entry.length;
  }
  entries_.erase(it);
}

int64_t SessionCache::bytes_held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void SessionCache::keep_error(const std::string& url, long status) {
  std::lock_guard lock(mutex_);
  if (!folder_.empty()) entries_.emplace(AddressKey::of(url), Entry{status, {}, 0, 0, -1, generation_});
}

void SessionCache::keep_validators(const std::string& url, const Validators& validators) {
  if (validators.empty()) return;
  std::lock_guard lock(mutex_);
  if (!folder_.empty()) validators_[AddressKey::of(url)] = validators;
}

Validators SessionCache::validators(const std::string& url) const {
  std::lock_guard lock(mutex_);
  const auto it = validators_.find(AddressKey::of(url));
  return it == validators_.end() ? Validators{} : it->second;
}

void SessionCache::note_saved(const std::string& path, const std::string& url) {
  std::lock_guard lock(mutex_);
  if (!folder_.empty()) saved_[AddressKey::of(path)] = AddressKey::of(url);
}

bool SessionCache::saved_at(const std::string& path, const std::string& url) const {
  std::lock_guard lock(mutex_);
  const auto it = saved_.find(AddressKey::of(path));
  return it != saved_.end() && it->second == AddressKey::of(url);
}

void SessionCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  saved_.clear();
  validators_.clear();
  // The file stays open for the next session, its room given back; an entry of
  // this session still held somewhere reads nothing (the session it names is over).
  if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
  end_ = 0;
  held_ = 0;
  ++generation_;
}

}  // namespace pagehaul
