#include "index/compressed_text.h"

#include <zlib.h>

#include <new>

namespace pagehaul {

namespace {
// zlib's usual balance: a level above it makes a page's text hardly smaller
// and its writing slower, on the indexing thread.
constexpr int kLevel = 6;
}  // namespace

std::string compress_text(std::string_view text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), kLevel) != Z_OK)
    throw std::bad_alloc();  // the one way it fails with a buffer of compressBound
  out.resize(size);
  return out;
}

std::optional<std::string> decompress_text(std::string_view deflated, std::size_t size) {
  std::string out(size, '\0');
  uLongf got = static_cast<uLongf>(size);
  // zlib wants a buffer even for an empty text.
  Bytef spare = 0;
  Bytef* into = size ? reinterpret_cast<Bytef*>(out.data()) : &spare;
  if (uncompress(into, &got, reinterpret_cast<const Bytef*>(deflated.data()), static_cast<uLong>(deflated.size())) !=
          Z_OK ||
      got != size)
    return std::nullopt;
  return out;
}

}  // namespace pagehaul
