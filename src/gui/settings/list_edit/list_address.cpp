/*
 * Checks typed addresses and splits one around its last number so that a drag fill can count it
 * up, row by row; the functions work on bytes and keep no state.
 */
#include "settings/list_edit/list_address.h"

namespace pagehaul {

namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::size_t kNumberFrom = 7;       // digits of "http://x..." before this byte never count
constexpr std::size_t kNumberDigitsMax = 9;  // any longer run would overflow as it counts up

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_list_address(std::string_view text) {
  // The untouched placeholder has 11 bytes and so fails the length test.
  return text.size() >= kListAddressMin && lower_ascii(text.substr(0, kHttp.size())) == kHttp;
}

bool is_placeholder_address(std::string_view text) { return text == "http://www." || text == "HTTP://WWW."; }

// An address ending in "/p12.html" gives number 12 and suffix ".html", and counted_address() with
// step 3 then ends in "/p15.html".
CountedAddress split_counted_address(std::string_view address) {
  CountedAddress out;
  out.prefix = std::string(address);
  std::size_t end = address.size();
  while (end > kNumberFrom && !is_digit(address[end - 1])) --end;
  if (end <= kNumberFrom) return out;  // no digit at byte 7 or later
  std::size_t begin = end - 1;
  while (begin > 0 && is_digit(address[begin - 1])) --begin;
  if (begin < kNumberFrom || end - begin > kNumberDigitsMax) return out;
  int32_t number = 0;
  for (std::size_t i = begin; i < end; ++i) number = number * 10 + (address[i] - '0');
  out.number = number;
  out.prefix = std::string(address.substr(0, begin));
  out.suffix = std::string(address.substr(end));
  return out;
}

std::string counted_address(const CountedAddress& counted, int step) {
  // Without a number the prefix is the whole address, so each row gets the same text.
  if (counted.number < 0) return counted.prefix;
  return counted.prefix + std::to_string(static_cast<int64_t>(counted.number) + step) + counted.suffix;
}

}  // namespace pagehaul
