#pragma once
// The two lists that prevent double work within a page: a byte buffer of fixed
// capacity holding entries back to back. A full list refuses further entries (the
// caller then goes on without the protection the entry would have given).
// Not locked: every caller holds the list lock of the engine state.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pagehaul {

class BoundedList {
 public:
  explicit BoundedList(std::size_t capacity) : capacity_(capacity) {}

  // Capacity counts a terminating zero byte, as the buffer it stands for does.
  bool fits(std::string_view entry) const { return bytes_.size() + entry.size() + 1 <= capacity_; }
  bool contains(std::string_view entry) const { return bytes_.find(entry) != std::string::npos; }
  // Appends the entry when it fits; answers whether it was appended.
  bool append(std::string_view entry) {
    if (!fits(entry)) return false;
    bytes_.append(entry);
    return true;
  }
  void clear() { bytes_.clear(); }
  bool empty() const { return bytes_.empty(); }
  const std::string& bytes() const { return bytes_; }
  std::size_t capacity() const { return capacity_; }

  // The entries as the bytes before each separator (follow-on list layout).
  std::vector<std::string> entries(char separator) const {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes_.size(); ++i)
      if (bytes_[i] == separator) {
        out.emplace_back(bytes_, start, i - start);
        start = i + 1;
      }
    return out;
  }

 private:
  std::size_t capacity_;
  std::string bytes_;
};

}  // namespace pagehaul
