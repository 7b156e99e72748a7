#pragma once
// Files of entries each ended by a terminator byte: the filter lists and the
// history (entries ended by 0x03), and the download queue (entries ended by
// 0x03, level markers ended by 0x07). An element and its terminator lie within
// one block of the reader's block size from the element's start; a block that
// holds no terminator is an unterminated element (damage, or a writer still at
// work), and the caller decides what that means for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/matching.h"

namespace pagehaul {

class ListFileReader {
 public:
  enum class Kind { kEntry, kMarker, kUnterminated, kEnd };
  struct Element {
    Kind kind;
    int64_t offset;          // file offset of the element's first byte
    std::string_view bytes;  // without the terminator; valid until the next read
  };

  // Opens the file for reading from offset on. With markers, 0x07 ends a level
  // marker as 0x03 ends an entry; without, 0x07 is an entry's byte like any other.
  ListFileReader(const std::string& path, std::size_t block_size, int64_t offset = 0, bool markers = false);
  ~ListFileReader();
  ListFileReader(const ListFileReader&) = delete;
  ListFileReader& operator=(const ListFileReader&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // The next element. A file that cannot be read from here on gives an
  // unterminated element at the offset; a file that was not opened, kEnd.
  Element next();
  // Up to n bytes from the current offset (fewer at the end of the file), the
  // offset unchanged; valid until the next read.
  std::string_view peek(std::size_t n);
  void seek(int64_t offset) { next_ = offset; }

 private:
  bool window_holds(int64_t offset, std::size_t n) const;
  bool fill(int64_t offset);

  int fd_;
  std::size_t block_size_;
  bool markers_;
  int64_t next_;
  std::vector<char> window_;
  std::size_t window_size_ = 0;  // of the last read (see fill)
  int64_t window_start_ = 0;
  bool filled_ = false;
  bool at_end_of_file_ = false;
};

}  // namespace pagehaul
