#include "index/compressed_text.h"

#include <zlib.h>

#include <new>

namespace pagehaul {

namespace {
// A page's text is small (a few kilobytes): level 3 deflates it in half the
// time of zlib's usual 6, on the indexing thread, to a twentieth more bytes.
constexpr int kLevel = 3;
}  // namespace

struct TextDeflater::State {
  z_stream stream{};
  bool ready = false;
};

TextDeflater::TextDeflater() : state_(std::make_unique<State>()) {}

TextDeflater::~TextDeflater() {
  if (state_->ready) deflateEnd(&state_->stream);
}

std::string TextDeflater::deflate(std::string_view text) {
  z_stream& z = state_->stream;
  // Made at the first text, as the reading connections never deflate.
  if (!state_->ready && deflateInit(&z, kLevel) != Z_OK) throw std::bad_alloc();
  state_->ready = true;
  if (deflateReset(&z) != Z_OK) throw std::bad_alloc();
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Within deflateBound the whole text ends in one call.
  if (::deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::bad_alloc();
  out.resize(z.total_out);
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
