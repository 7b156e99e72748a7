#pragma once
// A zero-terminated byte string of fixed capacity (terminator included), as the
// engine's naming strings and address buffers are. Writes that do not fit are cut.
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace pagehaul {

template <std::size_t N>
class FixedString {
 public:
  static constexpr std::size_t kCapacity = N;

  FixedString() { bytes_.fill(0); }

  // Copies at most N - 1 bytes; stops at an embedded zero byte.
  void set(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && n < N - 1 && text[n] != '\0') ++n;
    std::memcpy(bytes_.data(), text.data(), n);
    bytes_[n] = '\0';
  }
  void clear() { bytes_.fill(0); }

  const char* c_str() const { return bytes_.data(); }
  char* data() { return bytes_.data(); }
  std::string_view view() const { return std::string_view(bytes_.data(), std::strlen(bytes_.data())); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return bytes_[0] == '\0'; }
  std::size_t size() const { return std::strlen(bytes_.data()); }

 private:
  std::array<char, N> bytes_;
};

}  // namespace pagehaul
