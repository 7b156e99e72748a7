#include "engine/save_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "engine/address_naming.h"

namespace pagehaul {

namespace {

// Only so many bytes of an address name its site folder.
constexpr std::size_t kSiteNameInputMax = 128;

// Makes a folder that is already open enterable, listable and writable, so that
// its entries can be removed.
void open_up(int fd, mode_t mode) { ::fchmod(fd, (mode & 07777) | S_IRWXU); }

// Opens the folder entry name of dirfd without following a link; a folder that
// denies its owner access is opened up first through a path-only handle.
int open_folder_at(int dirfd, const char* name) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(dirfd, name, flags);
  if (fd >= 0 || errno != EACCES) return fd;
  const int handle = ::openat(dirfd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return -1;
  // chmod through /proc acts on the folder the handle holds, never on a link.
  const std::string proc_path = "/proc/self/fd/" + std::to_string(handle);
  struct stat st;
  if (::fstat(handle, &st) == 0) ::chmod(proc_path.c_str(), (st.st_mode & 07777) | S_IRWXU);
  ::close(handle);
  return ::openat(dirfd, name, flags);
}

void remove_entries(int dirfd) {
  struct stat self;
  if (::fstat(dirfd, &self) == 0) open_up(dirfd, self.st_mode);
  std::vector<std::string> names;
  const int list_fd = ::dup(dirfd);
  if (list_fd < 0) return;
  DIR* dir = ::fdopendir(list_fd);
  if (!dir) {
    ::close(list_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);

  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int sub = open_folder_at(dirfd, name.c_str());
      if (sub >= 0) {
        remove_entries(sub);
        ::close(sub);
      }
      ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(dirfd, name.c_str(), 0);  // files and links alike; a link's target stays
    }
  }
}

}  // namespace

const char* mode_folder(const EffectiveSettings& settings) {
  return settings.save_by_kind && settings.layout == SaveLayout::kKinds ? kByKindFolder : kBySiteFolder;
}

std::string_view site_folder_for(const EffectiveSettings& settings, std::string_view site_folder_name) {
  if (settings.save_by_kind && settings.layout == SaveLayout::kKinds) return {};
  return site_folder_name;
}

std::string safe_component(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '/') c = '_';
  if (out.find_first_not_of('.') == std::string::npos) out.insert(out.begin(), '_');
  return out;
}

std::string save_folder_path(const EffectiveSettings& settings, std::string_view site, std::string_view kind) {
  std::string path = settings.save_root.str() + "/" + mode_folder(settings);
  if (!site.empty()) path += "/" + safe_component(site);
  if (!kind.empty()) path += "/" + safe_component(kind);
  return path;
}

void make_save_folder(const EffectiveSettings& settings, std::string_view site, std::string_view kind) {
  const std::string path = save_folder_path(settings, site, kind);
  const std::string root = settings.save_root.str();
  const std::string relative = path.substr(root.size() + 1);
  // Each page asks for its folders again; one made before is known open.
  if (folder_beneath_exists(root, relative)) return;
  const std::size_t slash = relative.rfind('/');
  const int parent =
      slash == std::string::npos ? open_folder_beneath(root, {}) : open_folder_beneath(root, relative.substr(0, slash));
  if (parent < 0) return;
  const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  struct stat st;
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) ::mkdirat(parent, name.c_str(), 0777);
  ::close(parent);
}

void make_folders_for(const EffectiveSettings& settings, const std::string& path) {
  if (settings.layout != SaveLayout::kSite) return;
  const std::optional<SaveRootSplit> split = split_at_mode_folder(path);
  if (!split) return;
  const std::size_t last = split->below.rfind('/');
  if (last == std::string::npos) return;
  const std::string folders = split->below.substr(0, last);
  // Most files go into a folder that exists, kept open: that answers then.
  if (folder_beneath_exists(split->root, folders)) return;
  int dir = open_folder_beneath(split->root, {});
  std::size_t at = 0;
  while (dir >= 0 && at <= folders.size()) {
    const std::size_t slash = std::min(folders.find('/', at), folders.size());
    const std::string part = folders.substr(at, slash - at);
    at = slash + 1;
    if (part.empty()) continue;
    int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && ::mkdirat(dir, part.c_str(), 0777) == 0)
      next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    dir = next;
  }
  if (dir >= 0) ::close(dir);
}

std::string make_site_folder_name(std::string_view text) {
  std::string name;
  const std::size_t n = text.size() < kSiteNameInputMax ? text.size() : kSiteNameInputMax;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.') {
      name += c;
    } else if (c == '/' && i + 1 != text.size()) {
      name += '-';
    }
  }
  // "." and ".." would name the mode folder or the save root itself.
  if (name.empty() || name == "." || name == "..") return kUnknownSiteFolder;
  return name;
}

void remove_folder_tree(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || p == "/") return;
  const std::size_t slash = p.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view(p) : std::string_view(p).substr(slash + 1);
  if (last == "." || last == "..") return;

  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    ::unlink(p.c_str());
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  const int fd = open_folder_at(AT_FDCWD, p.c_str());
  if (fd >= 0) {
    remove_entries(fd);
    ::close(fd);
  }
  ::rmdir(p.c_str());
}

}  // namespace pagehaul
