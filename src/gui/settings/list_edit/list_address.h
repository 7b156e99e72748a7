#pragma once
// The address rules of the editable list: what a committed cell must look like,
// the placeholder a new row starts with, and the number a drag fill counts up.
#include <cstdint>
#include <string>
#include <string_view>

namespace pagehaul {

// The text a new row starts with.
inline constexpr char kPlaceholderAddress[] = "http://www.";
// A committed address has at least this many bytes and starts with "http://".
inline constexpr std::size_t kListAddressMin = 12;
// Addresses are read out of a cell into a 512-byte buffer.
inline constexpr std::size_t kCellTextMax = 511;

// ASCII letters to small letters; every other byte (UTF-8 included) stays.
std::string lower_ascii(std::string_view text);
// At least 12 bytes and starting with "http://" in either case; "https://" is not.
bool is_list_address(std::string_view text);
// Exactly "http://www." or "HTTP://WWW.".
bool is_placeholder_address(std::string_view text);

// A dragged address split around its last number: the run of digits that ends
// with the last digit at byte 7 or later. No number (-1, prefix the whole
// address) when there is none, when the run reaches into the first seven bytes,
// or when it is too long to count up.
struct CountedAddress {
  int32_t number = -1;
  std::string prefix;
  std::string suffix;
};
CountedAddress split_counted_address(std::string_view address);
// The address of the row `step` rows below the dragged one.
std::string counted_address(const CountedAddress& counted, int step);

}  // namespace pagehaul
