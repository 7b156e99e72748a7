#pragma once
// Addresses as bytes: how many an address buffer holds, and which addresses the
// list files that keep them (history, download queue) can store and read back.
#include <cstddef>
#include <string_view>

namespace pagehaul {

// An address buffer holds this many bytes, its terminator included; the list
// files read addresses in blocks of this size.
inline constexpr std::size_t kAddressCapacity = 2000;
inline constexpr std::size_t kStorableAddressMax = kAddressCapacity - 1;

// Whether the address can be stored in a list file and read back whole: not
// empty, at most kStorableAddressMax bytes, and without 0x03, 0x07, NUL, CR or LF.
bool is_storable_address(std::string_view address);

}  // namespace pagehaul
