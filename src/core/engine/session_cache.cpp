/*
 * Keeps what a session fetched so that it can be found again by address: the bytes lie one after
 * the other in a single unnamed file, and tables in memory say where. Keeping runs in three steps:
 * reserve() takes room under the lock, the bytes are written without it, and add_written() locks
 * again to enter them. find() then answers an Entry, which read() turns back into bytes. One mutex
 * guards the tables and counters, and a generation number, stepped by clear() and set_folder(),
 * makes rooms and entries of an ended session void. Without a folder nothing is kept.
 */
#include "engine/session_cache.h"

#include "base/file_bytes.h"
#include "engine/engine_thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pagehaul {

namespace {

// Writes all of data or answers false; a short write goes on behind the bytes that went. pwrite
// leaves the descriptor's own position alone, so threads can fill different rooms of the one file
// at the same time.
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
  // The kernel moves both offsets on as it copies, so they tell at each moment how far the copy
  // has come.
  loff_t from = 0;
  loff_t to = offset;
  while (length > 0) {
    const ssize_t n = ::copy_file_range(source, &from, fd, &to, static_cast<std::size_t>(length), 0);
    if (n < 0 && errno == EINTR) continue;
    // Not the end of the copy: from, to and length stand where the kernel stopped, and the loop
    // below goes on from there. If 4 of 10 MB went before the error, it copies the last 6.
    if (n < 0) break;
    // The source ended before length bytes, so it has become shorter since it was measured; the
    // copy counts as failed.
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
  // clear() leaves the file open for a next session, so the last close is done here.
  if (fd_ >= 0) ::close(fd_);
}

// Ends what was kept so far even when the folder is the same: closing the unnamed file gives up
// its bytes, and the new generation keeps add_written() from entering a room reserved in the old
// file.
void SessionCache::set_folder(std::string folder) {
  std::lock_guard lock(mutex_);
  folder_ = std::move(folder);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  end_ = 0;
  held_ = 0;
  // What was kept lies in that file: the entries and validators go with it.
  entries_.clear();
  finals_.clear();
  validators_.clear();
  ++generation_;
}

// Takes length bytes at the end of the file, or answers -1 when there is no folder, no file, or no
// room within the bound. With a bound of 100 and 80 held, 30 more are refused (110) and 20 are
// taken. Must be called with mutex_ held. The file is made here on first need.
int64_t SessionCache::reserve_locked(int64_t length) {
  if (folder_.empty() || held_ + length > bytes_max_) return -1;
  if (fd_ < 0 && (fd_ = open_unnamed_file(folder_)) < 0) return -1;
  const int64_t offset = end_;
  // end_ is where the next bytes go and does not shrink when something is dropped; held_ is what
  // counts against bytes_max_ and does.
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
  const AddressKey key = AddressKey::of(url);
  // A failed write inserts nothing and so takes the same way out as an address that is already
  // entered.
  const auto [stored, fresh] = written ? entries_.insert(key) : std::pair<Stored*, bool>{nullptr, false};
  if (!fresh) {
    held_ -= room.length;
    return;
  }
  *stored = {room.offset, size, static_cast<uint32_t>(room.length), 0};
  // Only an address that was redirected costs a second text; answer_locked() gives the address
  // itself for the others.
  if (final_url != url) finals_[key] = final_url;
}

SessionCache::Entry SessionCache::answer_locked(const std::string& url, const AddressKey& key,
                                                const Stored& stored) const {
  // The generation goes along so that read() can tell an entry of an ended session.
  Entry entry{stored.status, {}, stored.offset, stored.length, stored.size, generation_};
  if (entry.ok()) {
    const auto final_url = finals_.find(key);
    entry.final_url = final_url == finals_.end() ? url : final_url->second;
  }
  return entry;
}

std::optional<SessionCache::Entry> SessionCache::find(const std::string& url) const {
  std::lock_guard lock(mutex_);
  const AddressKey key = AddressKey::of(url);
  const Stored* stored = entries_.find(key);
  if (!stored) return std::nullopt;
  return answer_locked(url, key, *stored);
}

// True for one caller per address until unclaim(): that caller fetches it, the others can wait in
// find_when_fetched(). The claimant has to call unclaim() even when its fetch failed, or the
// waiting threads stay until they are stopped.
bool SessionCache::claim(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (folder_.empty() || entries_.contains(AddressKey::of(url))) return false;
  return claimed_.insert(url).second;
}

// What was fetched has to be kept before this call, since a woken thread looks in the table once
// and takes a missing entry as the answer.
void SessionCache::unclaim(const std::string& url) {
  {
    std::lock_guard lock(mutex_);
    claimed_.erase(url);
  }
  unclaimed_.notify_all();
}

// Returns at once for an address nobody has claimed. After a stop request it still looks, and may
// find nothing because the fetch is not finished.
std::optional<SessionCache::Entry> SessionCache::find_when_fetched(const std::string& url) const {
  const StopToken& token = current_stop_token();
  std::unique_lock lock(mutex_);
  // A stop request does not signal this wait: it is seen within one slice.
  while (claimed_.count(url) != 0 && !token.stop_requested()) unclaimed_.wait_for(lock, std::chrono::milliseconds(100));
  const AddressKey key = AddressKey::of(url);
  const Stored* stored = entries_.find(key);
  if (!stored) return std::nullopt;
  return answer_locked(url, key, *stored);
}

void SessionCache::keep_file(const std::string& url, const std::string& final_url, int64_t size,
                             const std::string& source) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  keep_open_file(url, final_url, size, in);
  ::close(in);
}

// Copies from the start of the file whatever the position of fd, which stays the caller's to
// close. The room is measured by fstat; size is only recorded beside it and need not be the same
// number.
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
    // The folder is copied so that the file is made without holding the lock. The cache does not
    // remember the descriptor: closing it is the caller's part.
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

// Two threads may both get room for one address, since it is entered only after the writing;
// add_written() then keeps the first and gives the other's room back to the bound.
std::optional<SessionCache::Room> SessionCache::reserve(const std::string& url, int64_t length) {
  std::lock_guard lock(mutex_);
  if (entries_.contains(AddressKey::of(url))) return std::nullopt;
  const int64_t offset = reserve_locked(length);
  if (offset < 0) return std::nullopt;
  return Room{fd_, offset, length, generation_};
}

bool SessionCache::read(const Entry& entry, std::string& out) const {
  int fd = -1;
  {
    std::lock_guard lock(mutex_);
    // An entry of an earlier session leaves fd at -1 and the read fails: its offset means nothing
    // in the file as it is now.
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
    // The file ended early or could not be read: out is emptied so that the caller is not left
    // with half-filled text.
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
  const AddressKey key = AddressKey::of(url);
  const Stored* found = entries_.find(key);
  // Errors from keep_error() carry a status other than 0 and no bytes; they stay.
  if (!found || found->status != 0) return;
  const Stored entry = *found;
  // The file keeps its length (later entries lie behind), only the blocks go;
  // every file system that has unnamed files can punch holes.
  if (fd_ >= 0 && entry.length > 0) {
    (void)::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(entry.offset),
                      static_cast<off_t>(entry.length));
    // Frees room under the bound only. After dropping 30 bytes held_ is 30 less, but end_ is
    // unchanged and new bytes still go to the end.
    held_ -= entry.length;
  }
  entries_.erase(key);
  finals_.erase(key);
}

int64_t SessionCache::bytes_held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void SessionCache::keep_error(const std::string& url, long status) {
  std::lock_guard lock(mutex_);
  if (folder_.empty()) return;
  const auto [stored, fresh] = entries_.insert(AddressKey::of(url));
  // An address already entered keeps what it has, so an error does not replace kept bytes. Offset
  // and length are 0 because nothing lies in the file for it.
  if (fresh) *stored = {0, -1, 0, static_cast<int32_t>(status)};
}

void SessionCache::keep_validators(const std::string& url, const Validators& validators) {
  // Longer ones are no use: the name book keeps none either.
  if (validators.empty() || validators.etag.size() > kValidatorMax || validators.last_modified.size() > kValidatorMax)
    return;
  // The record: the address's key, the two lengths, the two texts.
  const AddressKey key = AddressKey::of(url);
  const uint32_t sizes[2] = {static_cast<uint32_t>(validators.etag.size()),
                             static_cast<uint32_t>(validators.last_modified.size())};
  std::string record(reinterpret_cast<const char*>(&key), sizeof key);
  record.append(reinterpret_cast<const char*>(sizes), sizeof sizes);
  record.append(validators.etag).append(validators.last_modified);
  std::lock_guard lock(mutex_);
  if (folder_.empty() || (fd_ < 0 && (fd_ = open_unnamed_file(folder_)) < 0)) return;
  // Outside the bound: they are few bytes, and the files' room is what it bounds.
  const int64_t offset = end_;
  // After a failed write end_ has not moved, so the next bytes kept go over the partial record.
  if (!write_at(fd_, record.data(), record.size(), offset)) return;
  end_ += static_cast<int64_t>(record.size());
  // Memory holds just a short key and an offset for each address; a later record for the same
  // address takes the place of the earlier one here.
  validators_[KeyBits<AddressKey>::of(key)] = offset;
}

Validators SessionCache::validators(const std::string& url) const {
  const AddressKey key = AddressKey::of(url);
  std::lock_guard lock(mutex_);
  const int64_t* at = validators_.find(KeyBits<AddressKey>::of(key));
  if (!at || fd_ < 0) return {};
  // The head and, mostly, the validators behind it in one read.
  constexpr std::size_t kHead = sizeof(AddressKey) + 2 * sizeof(uint32_t);
  char first[kHead + 256];
  const ssize_t got = ::pread(fd_, first, sizeof first, static_cast<off_t>(*at));
  if (got < static_cast<ssize_t>(kHead)) return {};
  AddressKey stored;
  uint32_t sizes[2];
  std::memcpy(&stored, first, sizeof stored);
  std::memcpy(sizes, first + sizeof stored, sizeof sizes);
  // The table is searched by the short key, so the full key in the record decides whether it is
  // this address's. The lengths are added in 64 bits, where the sum cannot wrap.
  if (!(stored == key) || sizes[0] + static_cast<uint64_t>(sizes[1]) > 2 * kValidatorMax) return {};
  std::string bytes(sizes[0] + sizes[1], '\0');
  // The first read may run into whatever lies behind the record, hence the smaller of the two.
  // With 300 bytes of validators, 256 come from the first read and the second fetches the other
  // 44.
  const std::size_t have = std::min(bytes.size(), static_cast<std::size_t>(got) - kHead);
  std::memcpy(bytes.data(), first + kHead, have);
  if (have < bytes.size() && ::pread(fd_, bytes.data() + have, bytes.size() - have,
                                     static_cast<off_t>(*at + static_cast<int64_t>(kHead + have))) !=
                                 static_cast<ssize_t>(bytes.size() - have))
    return {};
  return {bytes.substr(0, sizes[0]), bytes.substr(sizes[0])};
}

// Remembers the last address saved at a path, both as keys instead of texts. When a second address
// is saved to the same path, saved_at() answers false for the first.
void SessionCache::note_saved(const std::string& path, const std::string& url) {
  std::lock_guard lock(mutex_);
  if (!folder_.empty())
    saved_[KeyBits<AddressKey>::of(AddressKey::of(path))] = KeyBits<AddressKey>::of(AddressKey::of(url));
}

bool SessionCache::saved_at(const std::string& path, const std::string& url) const {
  std::lock_guard lock(mutex_);
  const uint64_t* saved = saved_.find(KeyBits<AddressKey>::of(AddressKey::of(path)));
  return saved && *saved == KeyBits<AddressKey>::of(AddressKey::of(url));
}

// Lets one thread at a time save to a path, while other paths go on side by side. The cache must
// outlive the turn, and a thread holding a turn must not ask for the same path again: it would
// wait for itself.
SessionCache::SaveTurn::SaveTurn(SessionCache& cache, std::string path) : cache_(cache), path_(std::move(path)) {
  std::unique_lock lock(cache_.mutex_);
  cache_.turn_ended_.wait(lock, [this] { return cache_.saving_.count(path_) == 0; });
  cache_.saving_.insert(path_);
}

SessionCache::SaveTurn::~SaveTurn() {
  {
    std::lock_guard lock(cache_.mutex_);
    cache_.saving_.erase(path_);
  }
  // All are woken because threads waiting for different paths share this condition; waking a
  // single one could pick a thread whose path is still taken.
  cache_.turn_ended_.notify_all();
}

void SessionCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  finals_.clear();
  saved_.clear();
  validators_.clear();
  // The file stays open for the next session, its room given back; an entry of
  // this session still held somewhere reads nothing (the session it names is over).
  if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) {
    ::close(fd_);
    // The next bytes to keep make a new file.
    fd_ = -1;
  }
  end_ = 0;
  held_ = 0;
  // Offsets start at 0 again, so without this step an old entry at offset 0 would read the next
  // session's first bytes as its own.
  ++generation_;
}

}  // namespace pagehaul
