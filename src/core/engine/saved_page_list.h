#pragma once
// The pages a session saved, for the links between them at its end (see
// saved_page_links.h). Nothing reads them before then, so a site of many pages
// does not hold their addresses and paths in memory: they are written one after
// the other to a file with no name in the data folder (made on the first block;
// the disk gets it back however the program ends) and read back once, in order.
// Without a folder, or when that file cannot be made, they stay in memory.
//
// Not thread-safe: the engine's saved_pages_lock guards the session's list.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace pagehaul {

// A page saved in this session: the addresses it answers to and its file.
struct SavedPage {
  std::string address;        // as requested, without fragment
  std::string final_address;  // after redirects, without fragment
  std::string path;
};

class SavedPageList {
 public:
  SavedPageList() = default;
  SavedPageList(SavedPageList&& other) noexcept;
  SavedPageList& operator=(SavedPageList&&) = delete;
  ~SavedPageList();

  // The folder the list's file is made in ("": the list stays in memory).
  void set_folder(std::string folder);
  void push_back(const SavedPage& page);
  bool empty() const { return count_ == 0; }
  uint64_t size() const { return count_; }
  // Calls f for every page, in the order they were added; false when the file
  // could not be read back whole (the pages read before that were given).
  bool for_each(const std::function<void(const SavedPage&)>& f) const;
  // Forgets every page; the folder stays.
  void clear();
  // Hands every page over to the list answered; this one is left empty, its
  // folder kept (so the lock around it is held for the handing only).
  SavedPageList take();

 private:
  bool flush();

  std::string folder_;
  std::string pending_;  // records not written yet
  int fd_ = -1;
  bool file_failed_ = false;
  int64_t written_ = 0;
  uint64_t count_ = 0;
};

}  // namespace pagehaul
