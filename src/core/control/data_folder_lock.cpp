#include "control/data_folder_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace pagehaul {

namespace {

std::string read_holder(int fd) {
  char buffer[256];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return "another process";
  std::string text(buffer, static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
  // Only what a holder of ours writes is shown: digits, a blank and a name.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return text.empty() ? std::string("another process") : text;
}

}  // namespace

DataFolderLock::Claim DataFolderLock::claim(const std::string& data_folder) {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) return Claim::kClaimed;
  const std::string path = data_folder + "/" + kSessionLockFile;
  // O_NOFOLLOW: a link planted in place of the lock file is never written through.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Claim::kUnwritable;
  // flock belongs to this open file: a second session in this very process is
  // refused as one in another process is, and the kernel lets go when the
  // holder dies, so a killed session never leaves a stale lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    holder_ = errno == EWOULDBLOCK ? read_holder(fd) : std::string("another process");
    ::close(fd);
    return Claim::kBusy;
  }
  const std::string me =
      "process " + std::to_string(::getpid()) + " (" + std::string(program_invocation_short_name) + ")\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, me.data(), me.size(), 0);
  }
  fd_ = fd;
  holder_.clear();
  return Claim::kClaimed;
}

bool DataFolderLock::held() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

std::string DataFolderLock::holder() const {
  std::lock_guard lock(mutex_);
  return holder_;
}

void DataFolderLock::release() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  ::close(fd_);  // closing drops the lock; the file stays for the next holder
  fd_ = -1;
}

}  // namespace pagehaul
