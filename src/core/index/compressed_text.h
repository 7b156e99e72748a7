#pragma once
// A page's text as the index keeps it: deflated in zlib's format, about a third
// to a half of its size for Chinese and English text. The bytes are made and
// read with libdeflate, which works on a whole buffer at once (two to four
// times zlib's speed at the same size); any zlib reads them, and they read
// what zlib wrote. Any thread.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pagehaul {

// Texts deflated. One keeps its compressor from text to text: setting it up
// (a few hundred kilobytes) cost more than deflating a page's text. One thread
// at a time.
class TextDeflater {
 public:
  TextDeflater();
  ~TextDeflater();
  TextDeflater(const TextDeflater&) = delete;
  TextDeflater& operator=(const TextDeflater&) = delete;

  // The text deflated, in zlib's format.
  std::string deflate(std::string_view text);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Texts back from what TextDeflater (or zlib) made of them. One keeps its
// decompressor from text to text: a search reads hundreds of small texts. One
// thread at a time.
class TextInflater {
 public:
  TextInflater();
  ~TextInflater();
  TextInflater(const TextInflater&) = delete;
  TextInflater& operator=(const TextInflater&) = delete;

  // The text of size bytes that deflated holds; nothing when the bytes are
  // not that (a damaged database).
  std::optional<std::string> inflate(std::string_view deflated, std::size_t size);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pagehaul
