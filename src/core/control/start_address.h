#pragma once
// A start address as a person types or lists it, made into the address the
// session fetches, or refused with a reason: never cut, never bent into
// another address. Any thread.
#include <cstddef>
#include <optional>
#include <string>

#include "control/session_events.h"

namespace pagehaul {

inline constexpr char kAddressTooLong[] = "网址太长：%zu字节，最多%zu字节。";
inline constexpr char kUnsupportedScheme[] = "只能下载http和https网址，不支持“%s”。";
inline constexpr char kBadHostName[] = "网址中的主机名“%s”无效。";

struct StartAddress {
  Refusal refusal = Refusal::kNone;
  std::string message;  // the refusal in the program's words
  std::string address;  // the address to fetch when not refused
};

// Surrounding white space goes; spaces inside become %20 as browsers send
// them; a host beyond ASCII becomes its punycode form; a scheme other than
// http or https is refused (no scheme means http); an address longer than
// max_bytes is refused with its length and the limit.
StartAddress check_start_address(const std::string& typed, std::size_t max_bytes);

// The user name and password an address carries ("http://user:pw@host/"),
// decoded, with the host and port they belong to; nullopt when it has none.
struct AddressLogin {
  std::string host_port;
  std::string user;
  std::string password;
};
std::optional<AddressLogin> address_login(const std::string& address);

}  // namespace pagehaul
