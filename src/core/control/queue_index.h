#pragma once
// The addresses the download queue file holds, kept in memory, so that the
// new-address test of link queueing answers without reading the file: a site
// of N pages would otherwise read the growing file once per link, N² in all.
// The file stays the record (its format, the level markers and the resume after
// a kill are unchanged); the index is rebuilt from it once whenever the file is
// not the one it knows (another process's file, a file written by hand, a first
// question after the program started).
//
// Each address is kept as its AddressKey (16 bytes, however long the address),
// in one array (key_table.h).
//
// Any thread: the page thread queueing links, the UI thread of the drop target.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/address_key.h"
#include "base/key_table.h"

namespace pagehaul {

class QueueIndex {
 public:
  // What a reload reads: calls add for every entry and answers whether the file
  // ended on a terminated element (false: an unterminated tail).
  using Reader = std::function<bool(const std::function<void(std::string_view)>& add)>;

  // Whether the file at path, as it now is, lists the address. The file is read
  // (through read) only when its size is not the size the index knows. A file
  // whose tail is unterminated lists every address, so nothing is appended
  // behind a tail that would swallow it.
  bool contains(const std::string& path, std::string_view address, const Reader& read);
  // Brings the index up to the file (read only when its size is not the known
  // one) and then answers several questions without looking at the file again.
  // Used by one page's link queueing, the only writer while it runs.
  void sync(const std::string& path, const Reader& read);
  bool contains_synced(std::string_view address);

  // The file grew by bytes with this address in them (written by us).
  void added(std::string_view address, uint64_t bytes);
  // The file was replaced, emptied or deleted by us: read it again when asked.
  void forget();

  // How many times the file was read whole (for tests of the cost).
  uint64_t reads() const;

 private:
  void sync_locked(const std::string& path, const Reader& read);

  mutable std::mutex mutex_;
  KeySet<AddressKey> keys_;
  bool loaded_ = false;
  bool damaged_ = false;     // an unterminated tail: everything counts as listed
  int64_t known_size_ = -1;  // -1: no file
  uint64_t reads_ = 0;
};

}  // namespace pagehaul
