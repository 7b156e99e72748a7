#include "base/save_tree.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

namespace pagehaul {

namespace {

// The folder relative to dir in one call when the kernel can refuse every link on
// the way (Linux 5.6 on); -1 otherwise, and on any failure: the step-by-step walk
// then gives the answer and its reason. Every saved file opens its folder, a few
// thousand a documentation site.
int open_folder_at_once(int dir, std::string_view relative) {
#ifdef SYS_openat2
  if (relative.find("..") != std::string_view::npos) return -1;  // the walk refuses those
  struct open_how how = {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
  const std::string path(relative);
  const long fd = ::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
  return fd >= 0 ? static_cast<int>(fd) : -1;
#else
  (void)dir;
  (void)relative;
  return -1;
#endif
}

// The folders a session writes into, kept open once found: a crawl writes a
// few thousand files into a handful of folders, and walking each one's path
// from the save root again cost more than writing the file. Any thread asks;
// each gets its own duplicate of the kept descriptor, so an entry may be
// dropped while another thread still works in the folder.
class OpenFolders {
 public:
  // A duplicate of the kept folder's descriptor, or -1 when none is kept or the
  // folder was removed since it was opened (the user cleared the save folder).
  int take(const std::string& key) {
    std::lock_guard lock(lock_);
    const Entry* e = still_there_locked(key);
    return e ? ::fcntl(e->fd, F_DUPFD_CLOEXEC, 0) : -1;
  }
  // Whether the folder is kept and still there, without a descriptor for it.
  bool kept(const std::string& key) {
    std::lock_guard lock(lock_);
    return still_there_locked(key) != nullptr;
  }

  void keep(const std::string& key, int fd) {
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) return;
    std::lock_guard lock(lock_);
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].key == key) drop(i);
    if (entries_.size() == kKept) {
      const auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                           [](const Entry& a, const Entry& b) { return a.used < b.used; });
      drop(static_cast<std::size_t>(oldest - entries_.begin()));
    }
    entries_.push_back({key, kept, ++clock_});
  }

  void forget_all() {
    std::lock_guard lock(lock_);
    while (!entries_.empty()) drop(entries_.size() - 1);
  }

 private:
  // Enough for every kind folder of a few sites; few enough to leave the
  // process's descriptors to the transfers.
  static constexpr std::size_t kKept = 32;
  struct Entry {
    std::string key;
    int fd;
    uint64_t used;
  };
  Entry* still_there_locked(const std::string& key) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (e.key != key) continue;
      struct stat st;
      if (::fstat(e.fd, &st) != 0 || st.st_nlink == 0) {
        drop(i);
        return nullptr;
      }
      e.used = ++clock_;
      return &e;
    }
    return nullptr;
  }
  void drop(std::size_t i) {
    ::close(entries_[i].fd);
    entries_[i] = std::move(entries_.back());
    entries_.pop_back();
  }

  std::mutex lock_;
  std::vector<Entry> entries_;
  uint64_t clock_ = 0;
};

OpenFolders& open_folders() {
  static OpenFolders folders;
  return folders;
}

// The folder by the walk from the root itself, link by link.
int walk_folder_beneath(const std::string& root, std::string_view relative) {
  int fd = ::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 && !relative.empty()) {
    if (const int folder = open_folder_at_once(fd, relative); folder >= 0) {
      ::close(fd);
      return folder;
    }
  }
  while (fd >= 0 && !relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string part(relative.substr(0, slash));
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    const int next = part == ".." ? -1 : ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int saved = part == ".." ? EACCES : errno;
    // O_DIRECTORY may answer ENOTDIR for a link before O_NOFOLLOW does: say what it is.
    struct stat st;
    if (next < 0 && saved == ENOTDIR && ::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
      saved = ELOOP;
    ::close(fd);
    fd = next;
    if (fd < 0) errno = saved;
  }
  return fd;
}

std::string folder_key(const std::string& root, std::string_view relative) {
  std::string key = root;
  key += '\0';
  key += relative;
  return key;
}

}  // namespace

std::optional<SaveRootSplit> split_at_mode_folder(const std::string& path) {
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (start > 0 && (part == kBySiteFolder || part == kByKindFolder)) {
      // The save root itself is "/" when the mode folder sits right below it.
      std::string root = start == 1 ? std::string(1, '/') : path.substr(0, start - 1);
      return SaveRootSplit{std::move(root), path.substr(start)};
    }
    start = end + 1;
  }
  return std::nullopt;
}

int open_folder_beneath(const std::string& root, std::string_view relative) {
  const std::string key = folder_key(root, relative);
  if (const int kept = open_folders().take(key); kept >= 0) return kept;
  const int fd = walk_folder_beneath(root, relative);
  if (fd >= 0) open_folders().keep(key, fd);
  return fd;
}

bool folder_beneath_exists(const std::string& root, std::string_view relative) {
  if (open_folders().kept(folder_key(root, relative))) return true;
  const int fd = open_folder_beneath(root, relative);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void forget_open_folders() { open_folders().forget_all(); }

int open_save_folder(const std::string& folder) {
  if (const std::optional<SaveRootSplit> split = split_at_mode_folder(folder + "/x")) {
    std::string below = split->below;
    below.resize(below.size() - 2);  // the "/x" that made the folder a path
    return open_folder_beneath(split->root, below);
  }
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool is_safe_place(std::string_view place) {
  if (place.empty() || place.front() == '/' || place.find('\0') != std::string_view::npos) return false;
  std::size_t i = 0;
  while (i <= place.size()) {
    const std::size_t slash = std::min(place.find('/', i), place.size());
    const std::string_view part = place.substr(i, slash - i);
    if (part.empty() || part == "." || part == "..") return false;
    i = slash + 1;
  }
  return true;
}

}  // namespace pagehaul
