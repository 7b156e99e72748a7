#pragma once
// Cutting text held as UTF-8 bytes to a size, as fixed buffers and record files
// want it.
#include <cstddef>
#include <string>
#include <string_view>

namespace pagehaul {

// The text up to its first zero byte: text from a zero-terminated buffer ends there.
std::string_view until_zero(std::string_view text);

// At most max bytes of text, backed off to the start of a UTF-8 character when
// the cut falls inside one (over at most three continuation bytes, the most a
// character has).
std::string_view cut_utf8(std::string_view text, std::size_t max);

// Appends the UTF-8 bytes of code point c (at most U+10FFFF) to out.
void append_utf8(std::string& out, char32_t c);

}  // namespace pagehaul
