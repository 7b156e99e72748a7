#include "index/compressed_text.h"

#include <libdeflate.h>

#include <new>

namespace pagehaul {

namespace {
// On the indexing thread, beside a crawl: libdeflate's fastest level deflates
// a page's text about as small as zlib's level 3 did (within 2 %, 0.29 to 0.43
// of the text) in a quarter of its time.
constexpr int kLevel = 1;
}  // namespace

struct TextDeflater::State {
  libdeflate_compressor* compressor = nullptr;
};

TextDeflater::TextDeflater() : state_(std::make_unique<State>()) {}

TextDeflater::~TextDeflater() { libdeflate_free_compressor(state_->compressor); }

std::string TextDeflater::deflate(std::string_view text) {
  // Made at the first text, as the reading connections never deflate.
  if (!state_->compressor) state_->compressor = libdeflate_alloc_compressor(kLevel);
  if (!state_->compressor) throw std::bad_alloc();
  std::string out(libdeflate_zlib_compress_bound(state_->compressor, text.size()), '\0');
  // Within the bound the whole text always fits.
  const std::size_t size =
      libdeflate_zlib_compress(state_->compressor, text.data(), text.size(), out.data(), out.size());
  if (size == 0) throw std::bad_alloc();
  out.resize(size);
  return out;
}

struct TextInflater::State {
  libdeflate_decompressor* decompressor = nullptr;
};

TextInflater::TextInflater() : state_(std::make_unique<State>()) {
  state_->decompressor = libdeflate_alloc_decompressor();
}

TextInflater::~TextInflater() { libdeflate_free_decompressor(state_->decompressor); }

std::optional<std::string> TextInflater::inflate(std::string_view deflated, std::size_t size) {
  if (!state_->decompressor) return std::nullopt;
  std::string out(size, '\0');
  // libdeflate wants a buffer even for an empty text.
  char spare = 0;
  // No room for a byte more, and no count of bytes made: the stream must end at exactly size bytes.
  const libdeflate_result result = libdeflate_zlib_decompress(state_->decompressor, deflated.data(), deflated.size(),
                                                              size ? out.data() : &spare, size, nullptr);
  if (result != LIBDEFLATE_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace pagehaul
