#include "base/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/output_file.h"

namespace pagehaul {

bool read_file_bytes(const std::string& path, std::string& out, std::size_t max) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char block[64 * 1024];
  bool ok = true;
  for (;;) {
    const std::size_t n = std::fread(block, 1, sizeof block, f);
    if (n == 0) {
      ok = !std::ferror(f);
      break;
    }
    if (out.size() + n > max) {
      ok = false;
      break;
    }
    out.append(block, n);
  }
  std::fclose(f);
  return ok;
}

bool replace_file_bytes(const std::string& path, std::string_view bytes) {
  // OutputFile writes beside the name and renames when whole, and never follows
  // a link below the save root.
  OutputFile out(path, OutputFile::Mode::kBinary);
  if (!out.is_open() || out.write(bytes.data(), bytes.size()) != bytes.size()) {
    out.discard();
    return false;
  }
  return out.close();
}

BesideWrite write_beside(const std::string& path, const std::string& temp_path, std::string_view bytes) {
  std::FILE* f = std::fopen(temp_path.c_str(), "wb");
  if (!f) return BesideWrite::kNotCreated;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;  // a full disk shows up when the buffer is flushed
  // rename replaces the old file in one step: there is never a moment without one.
  if (written && closed && std::rename(temp_path.c_str(), path.c_str()) == 0) return BesideWrite::kReplaced;
  std::remove(temp_path.c_str());
  return BesideWrite::kFailed;
}

bool file_holds(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool same = true;
  std::size_t at = 0;
  char block[64 * 1024];
  for (;;) {
    const std::size_t n = std::fread(block, 1, sizeof block, f);
    if (n == 0) break;
    if (at + n > bytes.size() || bytes.compare(at, n, block, n) != 0) {
      same = false;
      break;
    }
    at += n;
  }
  same = same && !std::ferror(f) && at == bytes.size();
  std::fclose(f);
  return same;
}

int64_t file_size_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool write_all_bytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {
// Set when the system refused to name an unnamed file (a sandbox that forbids
// the link through /proc): every later file is written beside its name instead.
std::atomic<bool> naming_refused{false};
}  // namespace

bool can_name_unnamed_files() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can && !naming_refused.load(std::memory_order_relaxed);
}

std::string temp_name_beside(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  return "." + name.substr(0, 64) + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

bool name_unnamed_file(int fd, int dir, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EPERM || errno == EACCES || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)
    naming_refused.store(true, std::memory_order_relaxed);
  if (errno != EEXIST) return false;
  const std::string temp = temp_name_beside(name);
  if (::linkat(AT_FDCWD, self.c_str(), dir, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  return rename_over_name(dir, temp, name);
}

bool rename_over_name(int dir, const std::string& temp, const std::string& name) {
  // The name may be a link: a rename would replace the link itself, but the
  // file then is not where the log says it is.
  struct stat st;
  int error = 0;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    error = ELOOP;
  else if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0)
    error = errno;
  if (error == 0) return true;
  ::unlinkat(dir, temp.c_str(), 0);
  errno = error;
  return false;
}

bool write_whole_at(int dir, const std::string& name, std::initializer_list<std::string_view> parts) {
  const auto write_parts = [&parts](int fd) {
    for (const std::string_view part : parts)
      if (!write_all_bytes(fd, part)) return false;
    return true;
  };
  if (const int fd = can_name_unnamed_files() ? ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
      fd >= 0) {
    const bool named = write_parts(fd) && name_unnamed_file(fd, dir, name);
    return ::close(fd) == 0 && named;
  }
  const std::string temp = temp_name_beside(name);
  const int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool whole = write_parts(fd);
  if (::close(fd) == 0 && whole) return rename_over_name(dir, temp, name);
  ::unlinkat(dir, temp.c_str(), 0);
  return false;
}

int open_unnamed_file(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without unnamed files: a fresh name, removed at once.
  std::string name = folder + "/.session-cache-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace pagehaul
