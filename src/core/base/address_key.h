#pragma once
// A 128-bit key for an address or a path, made of two independent 64-bit
// hashes: the tables a session keeps for every file it meets (the queue's
// addresses, the cache's entries, the paths saved) hold these 16 bytes instead
// of the text, however long it is. Two different texts share a key with a
// chance far below one in 2^64 for any number of files a session can meet.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pagehaul {

struct AddressKey {
  uint64_t a = 0;
  uint64_t b = 0;
  static AddressKey of(std::string_view text);
  bool operator==(const AddressKey&) const = default;
};

struct AddressKeyHash {
  std::size_t operator()(const AddressKey& k) const {
    return static_cast<std::size_t>(k.a ^ (k.b * 0x9e3779b97f4a7c15ULL));
  }
};

}  // namespace pagehaul
