#include "engine/address_naming.h"

namespace pagehaul {

// The system code page here is UTF-8, whose multi-byte characters consist of
// bytes of 0x80 and above only: a plain byte search never stops inside one.
std::size_t last_byte_of(std::string_view text, char c) { return text.rfind(c); }
std::size_t first_byte_of(std::string_view text, char c) { return text.find(c); }

}  // namespace pagehaul
