#include "base/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_bytes.h"
#include "base/save_tree.h"

namespace pagehaul {

namespace {

// The folder of path and the last name; links are not followed from the mode
// folder on. -1 with errno set on failure.
int open_parent(const std::string& path, std::string& name) {
  const std::size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const auto split = split_at_mode_folder(path)) {
    const std::size_t cut = split->below.rfind('/');
    return open_folder_beneath(
        split->root, cut == std::string::npos ? std::string_view() : std::string_view(split->below).substr(0, cut));
  }
  // Outside any save tree (a file chosen by the user or a test): as given.
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

std::string OutputFile::partial_name(const std::string& name) {
  // Final names are fitted to 240 bytes: the partial's name stays within 255.
  return "." + name.substr(0, 240) + ".pagehaul-part";
}

int64_t OutputFile::partial_size(const std::string& path) {
  std::string name;
  const int dir = open_parent(path, name);
  if (dir < 0) return -1;
  struct stat st;
  const bool found = ::fstatat(dir, partial_name(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  ::close(dir);
  return found ? static_cast<int64_t>(st.st_size) : -1;
}

void OutputFile::remove_partial(const std::string& path) {
  std::string name;
  const int dir = open_parent(path, name);
  if (dir < 0) return;
  ::unlinkat(dir, partial_name(name).c_str(), 0);  // a link there goes, not what it names
  ::close(dir);
}

std::string write_error_text(int error) {
  switch (error) {
    case ENOSPC:
      return "磁盘已满";
    case EDQUOT:
      return "磁盘配额已满";
    case EFBIG:
      return "文件超过了允许的大小";
    case ELOOP:
      return "保存文件夹中的符号链接不被跟随";
    default:
      return std::strerror(error);
  }
}

int OutputFile::start_open(const std::string& path, Mode mode, std::string& name) {
  close();
  partial_ = false;
  mode_ = mode;
  path_ = path;
  error_ = 0;
  const int dir = open_parent(path, name);
  if (dir < 0) error_ = errno;
  return dir;
}

bool OutputFile::open(const std::string& path, Mode mode, Open how) {
  std::string name;
  const int dir = start_open(path, mode, name);
  if (dir < 0) return false;
  int fd = -1;
  struct stat st;
  const bool exists = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    errno = ELOOP;  // written through, the link would put the bytes anywhere
  } else if (how == Open::kAppend || (exists && !S_ISREG(st.st_mode))) {
    // Records grow in place; a device (a test's /dev/full) has no "beside".
    const int append = how == Open::kAppend ? O_APPEND | O_CREAT : O_TRUNC;
    fd = ::openat(dir, name.c_str(), O_WRONLY | append | O_NOFOLLOW | O_CLOEXEC, 0666);
  } else {
    // A file new to its folder is written unnamed and linked in when whole: one
    // entry added to the folder, where a name beside it is added, looked up
    // and removed again (a few thousand files share a site's folder).
    if (!exists && can_name_unnamed_files()) {
      fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      unnamed_ = fd >= 0;
    }
    if (fd < 0) {
      temp_name_ = temp_name_beside(name);
      fd = ::openat(dir, temp_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    if (fd >= 0) {
      final_name_ = name;
      dir_fd_ = dir;
    } else {
      temp_name_.clear();
    }
  }
  if (fd < 0) {
    error_ = errno;
    ::close(dir);
    return false;
  }
  if (dir_fd_ < 0) ::close(dir);
  file_ = ::fdopen(fd, how == Open::kAppend ? "ab" : "wb");
  if (!file_) {
    error_ = errno;
    ::close(fd);
    finish(false);
    return false;
  }
  return true;
}

bool OutputFile::open_partial(const std::string& path, int64_t keep) {
  std::string name;
  const int dir = start_open(path, Mode::kBinary, name);
  if (dir < 0) return false;
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    error_ = ELOOP;
    ::close(dir);
    return false;
  }
  const std::string partial = partial_name(name);
  int fd = ::openat(dir, partial.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Another program downloads the same file into the same folder: its
    // partial stays its own, this download is written apart.
    ::close(fd);
    ::close(dir);
    if (keep > 0) return false;
    return open(path, Mode::kBinary);
  }
  bool fits = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (fits && st.st_size < keep) {
    errno = EIO;  // the bytes the server was asked to continue after are not all there
    fits = false;
  }
  if (fits && (::ftruncate(fd, keep) != 0 || ::lseek(fd, keep, SEEK_SET) != keep)) fits = false;
  if (!fits) {
    error_ = errno != 0 ? errno : EIO;
    if (fd >= 0) ::close(fd);
    ::close(dir);
    return false;
  }
  file_ = ::fdopen(fd, "wb");  // on an open descriptor "w" neither truncates nor moves
  if (!file_) {
    error_ = errno;
    ::close(fd);
    ::close(dir);
    return false;
  }
  temp_name_ = partial;
  final_name_ = name;
  dir_fd_ = dir;
  partial_ = true;
  return true;
}

void OutputFile::keep_partial() {
  if (!partial_) {
    discard();
    return;
  }
  if (file_) {
    std::fflush(file_);
    std::fclose(file_);
    file_ = nullptr;
  }
  if (dir_fd_ >= 0) ::close(dir_fd_);
  dir_fd_ = -1;
  temp_name_.clear();
  final_name_.clear();
  partial_ = false;
}

std::size_t OutputFile::write(const char* bytes, std::size_t n) {
  if (!file_ || error_ != 0) return 0;
  auto put = [&](const char* from, std::size_t count) {
    if (std::fwrite(from, 1, count, file_) == count) return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
  };
  if (mode_ == Mode::kBinary) {
    errno = 0;
    if (put(bytes, n)) return n;
    return 0;
  }
  std::size_t done = 0;
  while (done < n) {
    const void* lf = std::memchr(bytes + done, '\n', n - done);
    const std::size_t run = lf ? static_cast<const char*>(lf) - (bytes + done) : n - done;
    errno = 0;
    if (run && !put(bytes + done, run)) return done;
    done += run;
    if (!lf) break;
    if (!put("\r\n", 2)) return done;
    ++done;
  }
  return done;
}

bool OutputFile::still_named() const {
  struct stat st;
  return file_ && ::fstat(::fileno(file_), &st) == 0 && st.st_nlink > 0;
}

bool OutputFile::flush() {
  if (!file_ || error_ != 0) return false;
  if (std::fflush(file_) == 0) return true;
  error_ = errno != 0 ? errno : EIO;
  return false;
}

bool OutputFile::close() {
  if (!file_) return true;
  errno = 0;
  const bool clean = std::ferror(file_) == 0 && error_ == 0;
  if (std::fflush(file_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
  // An unnamed file takes its name while it is still open: the name is all
  // there is to reach it by once it is closed.
  const bool linked = unnamed_ && clean && error_ == 0 && link_unnamed();
  if (std::fclose(file_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
  file_ = nullptr;
  const bool whole = clean && error_ == 0;
  if (!whole && error_ == 0) error_ = EIO;
  if (unnamed_) {
    if (linked && !whole) ::unlinkat(dir_fd_, final_name_.c_str(), 0);
    forget_folder();
    return whole && linked;
  }
  finish(whole);
  return whole && error_ == 0;
}

bool OutputFile::link_unnamed() {
  if (name_unnamed_file(::fileno(file_), dir_fd_, final_name_)) return true;
  error_ = errno != 0 ? errno : EIO;
  return false;
}

void OutputFile::forget_folder() {
  ::close(dir_fd_);
  dir_fd_ = -1;
  final_name_.clear();
  unnamed_ = false;
}

void OutputFile::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  finish(false);
}

void OutputFile::finish(bool keep) {
  if (dir_fd_ < 0) return;
  if (unnamed_) {  // never named: nothing of it stays once it is closed
    forget_folder();
    return;
  }
  if (!keep)
    ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
  else if (!rename_over_name(dir_fd_, temp_name_, final_name_))
    error_ = errno;
  ::close(dir_fd_);
  dir_fd_ = -1;
  temp_name_.clear();
  final_name_.clear();
  partial_ = false;
}

}  // namespace pagehaul
