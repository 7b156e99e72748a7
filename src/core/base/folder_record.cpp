/*
 * Reads, scans and appends to line-based files kept in one folder of the save tree. Functions that
 * take a folder open it first, act on the name relative to that descriptor and close it again, so
 * a returned fd stands alone and is the caller's to close. The offsets for_each_record_line
 * reports are the ones record_line_at takes; both use pread, so neither moves the descriptor's
 * position.
 */
#include "base/folder_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/save_tree.h"

namespace pagehaul {

int open_folder_record_to_read(const std::string& folder, const char* name) {
  const int dir = open_save_folder(folder);
  if (dir < 0) return -1;
  const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  ::close(dir);
  return fd;
}

bool read_folder_record(const std::string& folder, const char* name, std::size_t max, std::string& out) {
  const int fd = open_folder_record_to_read(folder, name);
  if (fd < 0) return false;
  char block[16384];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // The limit counts what out held before the call too. On failure the blocks already appended
    // stay in out.
    if (out.size() + static_cast<std::size_t>(n) > max) {
      ok = false;
      break;
    }
    out.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

bool for_each_record_line(int fd, std::size_t max, const std::function<void(std::string_view, int64_t)>& line) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > max) return false;
  std::string pending;  // the start of a line the next block ends
  int64_t pending_at = 0;
  char block[65536];
  for (int64_t offset = 0;;) {
    const ssize_t n = ::pread(fd, block, sizeof block, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    std::string_view bytes(block, static_cast<std::size_t>(n));
    int64_t at = offset;
    offset += n;
    while (!bytes.empty()) {
      const std::size_t end = bytes.find('\n');
      if (end == std::string_view::npos) {
        // Only a line's first piece sets its offset. If a full block of 65536 bytes ends 6 bytes
        // into a line, pending_at is 65530 and stays so until the break turns up.
        if (pending.empty()) pending_at = at;
        pending.append(bytes);
        if (pending.size() > max) return false;
        break;
      }
      if (pending.empty()) {
        // The text points into block, or into pending below, so it is valid only during the call.
        line(bytes.substr(0, end), at);
      } else {
        pending.append(bytes.substr(0, end));
        line(std::string_view(pending), pending_at);
        pending.clear();
      }
      bytes.remove_prefix(end + 1);
      at += static_cast<int64_t>(end) + 1;
    }
  }
}

bool record_line_at(int fd, int64_t offset, std::size_t max, std::string& out) {
  out.clear();
  char block[1024];
  for (;;) {
    // No break has been found so far, so out.size() is exactly the number of bytes already passed.
    const ssize_t n = ::pread(fd, block, sizeof block, offset + static_cast<int64_t>(out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    const std::string_view bytes(block, static_cast<std::size_t>(n));
    const std::size_t end = bytes.find('\n');
    out.append(bytes.substr(0, end));
    if (out.size() > max) return false;
    if (end != std::string_view::npos) return true;
  }
}

int open_folder_record(const std::string& folder, const char* name, std::string_view header) {
  const int dir = open_save_folder(folder);
  if (dir < 0) return -1;
  const int fd = ::openat(dir, name, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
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
  // No line break is added here: line must bring its own.
  return ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

bool is_record_field(std::string_view field, std::size_t max) {
  if (field.size() > max) return false;
  // The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative where char is
  // signed. An empty field passes.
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
