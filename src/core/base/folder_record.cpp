#include "base/folder_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/save_tree.h"

namespace pagehaul {

bool read_folder_record(const std::string& folder, const char* name, std::size_t max, std::string& out) {
  const int dir = open_save_folder(folder);
  if (dir < 0) return false;
  const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  ::close(dir);
  if (fd < 0) return false;
  char block[16384];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (out.size() + static_cast<std::size_t>(n) > max) {
      ok = false;
      break;
    }
    out.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

int open_folder_record(const std::string& folder, const char* name, std::string_view header) {
  const int dir = open_save_folder(folder);
  if (dir < 0) return -1;
  const int fd = ::openat(dir, name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  ::close(dir);
  struct stat st;
  if (fd >= 0 && !header.empty() && ::fstat(fd, &st) == 0 && st.st_size == 0) {
    std::string first(header);
    first += '\n';
    append_record_line(fd, first);
  }
  return fd;
}

bool append_record_line(int fd, std::string_view line) {
  return ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

bool is_record_field(std::string_view field, std::size_t max) {
  if (field.size() > max) return false;
  for (const char c : field)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

void remove_folder_record(const std::string& folder, const char* name) {
  const int dir = open_save_folder(folder);
  if (dir < 0) return;
  ::unlinkat(dir, name, 0);
  ::close(dir);
}

}  // namespace pagehaul
