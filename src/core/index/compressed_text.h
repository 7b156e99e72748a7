#pragma once
// A page's text as the index keeps it: deflated (zlib), about a third to a half
// of its size for Chinese and English text. Pure functions; any thread.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pagehaul {

// The text deflated.
std::string compress_text(std::string_view text);

// Texts back from what compress_text made of them. One keeps its inflate
// state from text to text: a search reads hundreds of small texts, and setting
// that state up anew each time would cost as much as inflating them. One thread
// at a time.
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
