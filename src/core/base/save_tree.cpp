#include "base/save_tree.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
