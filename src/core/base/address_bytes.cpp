/*
 * Checks the length first, then scans each byte once, so 1999 clean bytes pass and 2000 fail.
 */
#include "base/address_bytes.h"

#include "base/matching.h"

namespace pagehaul {

bool is_storable_address(std::string_view address) {
  if (address.empty() || address.size() > kStorableAddressMax) return false;
  for (const char c : address) {
    if (c == kSeparator || c == kLevelMarkerEnd || c == '\0' || c == '\r' || c == '\n') return false;
  }
  return true;
}

}  // namespace pagehaul
