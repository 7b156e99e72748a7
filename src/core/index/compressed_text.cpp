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

struct TextInflater::State {
  z_stream stream{};
  bool ready = false;
};

TextInflater::TextInflater() : state_(std::make_unique<State>()) {
  state_->ready = inflateInit(&state_->stream) == Z_OK;
}

TextInflater::~TextInflater() {
  if (state_->ready) inflateEnd(&state_->stream);
}

std::optional<std::string> TextInflater::inflate(std::string_view deflated, std::size_t size) {
  z_stream& z = state_->stream;
  if (!state_->ready || inflateReset(&z) != Z_OK) return std::nullopt;
  std::string out(size, '\0');
  // zlib wants a buffer even for an empty text.
  Bytef spare = 0;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  z.avail_in = static_cast<uInt>(deflated.size());
  z.next_out = size ? reinterpret_cast<Bytef*>(out.data()) : &spare;
  z.avail_out = static_cast<uInt>(size ? size : 1);
  // All of it in one call: the end of the stream must come exactly at size bytes.
  if (::inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != size) return std::nullopt;
  return out;
}

}  // namespace pagehaul
