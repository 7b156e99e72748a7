#pragma once
// A page's text as the index keeps it: deflated (zlib), about a third to a half
// of its size for Chinese and English text. Pure functions; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pagehaul {

// The text deflated.
std::string compress_text(std::string_view text);

// The text back from what compress_text made of a text of size bytes; nothing
// when the bytes are not that (a damaged database).
std::optional<std::string> decompress_text(std::string_view deflated, std::size_t size);

}  // namespace pagehaul
