#include "base/address_key.h"

#include <functional>

namespace pagehaul {

namespace {

// FNV-1a, 64 bits; paired with the standard library's string hash (a
// different function), so the two halves are independent.
uint64_t fnv1a(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

}  // namespace

AddressKey AddressKey::of(std::string_view text) { return {fnv1a(text), std::hash<std::string_view>{}(text)}; }

}  // namespace pagehaul
