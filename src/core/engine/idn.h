#pragma once
// Host names beyond ASCII (IDN): the ASCII form the network uses (punycode,
// "xn--…") and the UTF-8 form a person reads. libidn2; any thread.
#include <optional>
#include <string>
#include <string_view>

namespace pagehaul {

// The host in its ASCII form: unchanged when it is ASCII already; nullopt when
// it is not a valid international name.
std::optional<std::string> host_to_ascii(std::string_view host);
// The UTF-8 form of a host with "xn--" labels; unchanged when it has none or
// they do not decode.
std::string host_to_utf8(std::string_view host);

}  // namespace pagehaul
