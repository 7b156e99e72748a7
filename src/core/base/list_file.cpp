#include "base/list_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pagehaul {

namespace {
// The reader keeps this much of the file at once, so that walking a long list
// does not read the same bytes once per element.
constexpr std::size_t kWindowSize = 64 * 1024;
// A reader's first read is small: most readers take one entry or a few (the
// crawl queue's next address, the addresses ahead). Each further read doubles,
// up to kWindowSize, for those that read on.
constexpr std::size_t kFirstWindowSize = 4 * 1024;
}  // namespace

ListFileReader::ListFileReader(const std::string& path, std::size_t block_size, int64_t offset, bool markers)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), block_size_(block_size), markers_(markers), next_(offset) {}

ListFileReader::~ListFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

ListFileReader::Element ListFileReader::next() {
  const int64_t start = next_;
  if (fd_ < 0) return {Kind::kEnd, start, {}};
  if (!window_holds(start, block_size_) && !fill(start)) return {Kind::kUnterminated, start, {}};
  const std::size_t from = static_cast<std::size_t>(start - window_start_);
  const std::size_t available = window_.size() - from;
  if (available == 0) return {Kind::kEnd, start, {}};
  const std::size_t scan = available < block_size_ ? available : block_size_;
  const char* bytes = window_.data() + from;
  for (std::size_t i = 0; i < scan; ++i) {
    const bool entry_end = bytes[i] == kSeparator;
    if (entry_end || (markers_ && bytes[i] == kLevelMarkerEnd)) {
      next_ = start + static_cast<int64_t>(i) + 1;
      return {entry_end ? Kind::kEntry : Kind::kMarker, start, std::string_view(bytes, i)};
    }
  }
  return {Kind::kUnterminated, start, std::string_view(bytes, scan)};
}

std::string_view ListFileReader::peek(std::size_t n) {
  if (fd_ < 0 || (!window_holds(next_, n) && !fill(next_))) return {};
  const std::size_t from = static_cast<std::size_t>(next_ - window_start_);
  const std::size_t available = window_.size() - from;
  return std::string_view(window_.data() + from, available < n ? available : n);
}

// Does the window hold n bytes from offset on (or everything up to the end of
// the file)?
bool ListFileReader::window_holds(int64_t offset, std::size_t n) const {
  if (!filled_ || offset < window_start_) return false;
  const int64_t window_end = window_start_ + static_cast<int64_t>(window_.size());
  if (offset > window_end) return false;
  return at_end_of_file_ || window_end - offset >= static_cast<int64_t>(n);
}

bool ListFileReader::fill(int64_t offset) {
  window_size_ = window_size_ == 0 ? kFirstWindowSize : std::min(window_size_ * 2, kWindowSize);
  const std::size_t size = std::max(block_size_, window_size_);
  window_.resize(size);
  std::size_t got = 0;
  at_end_of_file_ = false;
  while (got < size) {
    const off_t at = static_cast<off_t>(offset + static_cast<int64_t>(got));
    const ssize_t n = ::pread(fd_, window_.data() + got, size - got, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      filled_ = false;
      return false;
    }
    if (n == 0) {
      at_end_of_file_ = true;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  window_.resize(got);
  window_start_ = offset;
  filled_ = true;
  return true;
}

}  // namespace pagehaul
