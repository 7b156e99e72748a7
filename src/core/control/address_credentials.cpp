#include "control/address_credentials.h"

namespace pagehaul {

std::string without_credentials(std::string_view address) {
  const std::size_t scheme_end = address.find("://");
  const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  std::size_t end = address.find_first_of("/?#", authority);
  if (end == std::string_view::npos) end = address.size();
  // The last "@" ends the user part: a password may hold one itself.
  const std::size_t at = address.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < authority) return std::string(address);
  std::string out(address.substr(0, authority));
  out += address.substr(at + 1);
  return out;
}

}  // namespace pagehaul
