#include "engine/session_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <system_error>


namespace pagehaul {

namespace fs = std::filesystem;

namespace {

// A file of the cache's own folder, which no one else writes: a name never used
// before, written directly (a cut write is removed and the entry never made).
bool write_new_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool whole = ::close(fd) == 0 && done == bytes.size();
  if (!whole) ::unlink(path.c_str());
  return whole;
}

}  // namespace

SessionCache::~SessionCache() { clear(); }

void SessionCache::set_folder(std::string folder) {
  std::lock_guard lock(mutex_);
  folder_ = std::move(folder);
  folder_ready_ = false;
}

std::string SessionCache::next_path_locked() {
  if (folder_.empty()) return {};
  if (!folder_ready_) {
    std::error_code ec;
    fs::remove_all(folder_, ec);  // left by a session that never ended
    if (::mkdir(folder_.c_str(), 0700) != 0) return {};
    folder_ready_ = true;
  }
  return folder_ + "/" + std::to_string(++next_);
}

std::optional<SessionCache::Entry> SessionCache::find(const std::string& url) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(url);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

bool SessionCache::claim(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (folder_.empty() || entries_.count(url)) return false;
  return claimed_.insert(url).second;
}

void SessionCache::unclaim(const std::string& url) {
  {
    std::lock_guard lock(mutex_);
    claimed_.erase(url);
  }
  unclaimed_.notify_all();
}

std::optional<SessionCache::Entry> SessionCache::find_when_fetched(const std::string& url,
                                                                   std::chrono::milliseconds max) const {
  std::unique_lock lock(mutex_);
  unclaimed_.wait_for(lock, max, [&] { return claimed_.count(url) == 0; });
  const auto it = entries_.find(url);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void SessionCache::keep_file(const std::string& url, const std::string& final_url, int64_t size,
                             const std::string& source) {
  std::error_code ec;
  const auto bytes = fs::file_size(source, ec);
  if (ec || static_cast<int64_t>(bytes) > kFileMax) return;
  std::string path;
  {
    std::lock_guard lock(mutex_);
    if (entries_.count(url)) return;
    path = next_path_locked();
  }
  if (path.empty() || !fs::copy_file(source, path, fs::copy_options::overwrite_existing, ec) || ec) return;
  std::lock_guard lock(mutex_);
  entries_.emplace(url, Entry{0, final_url, path, size});
}

void SessionCache::keep_bytes(const std::string& url, const std::string& final_url, int64_t size,
                              std::string_view bytes) {
  if (static_cast<int64_t>(bytes.size()) > kFileMax) return;
  std::string path;
  {
    std::lock_guard lock(mutex_);
    if (entries_.count(url)) return;
    path = next_path_locked();
  }
  if (path.empty() || !write_new_file(path, bytes)) return;
  std::lock_guard lock(mutex_);
  entries_.emplace(url, Entry{0, final_url, path, size});
}

void SessionCache::keep_error(const std::string& url, long status) {
  std::lock_guard lock(mutex_);
  if (!folder_.empty()) entries_.emplace(url, Entry{status, {}, {}, -1});
}

void SessionCache::note_saved(const std::string& path, const std::string& url) {
  std::lock_guard lock(mutex_);
  if (!folder_.empty()) saved_[path] = url;
}

bool SessionCache::saved_at(const std::string& path, const std::string& url) const {
  std::lock_guard lock(mutex_);
  const auto it = saved_.find(path);
  return it != saved_.end() && it->second == url;
}

void SessionCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  saved_.clear();
  if (folder_ready_) {
    std::error_code ec;
    fs::remove_all(folder_, ec);
    folder_ready_ = false;
  }
}

}  // namespace pagehaul
