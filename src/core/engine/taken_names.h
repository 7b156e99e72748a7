#pragma once
// The names taken in each folder a session saves pages and texts into, kept in
// memory: a unique name costs a look-up, not a probe of the disk per candidate
// (a site whose every folder has an index.html would try index_1.html,
// index_2.html, ... in turn for every page: N² probes). A folder's entries are
// listed once, when the session first names a file in it; from then on the
// names this session gives out are recorded as they are given, so two threads
// never get the same one. Any thread; one lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace pagehaul {

class TakenNames {
 public:
  // The first of path, path_1, path_2, ... (the number before the last "." of
  // the file name when there is one) that names nothing in its folder, and
  // records it as taken: the same answers unique_file_path gives on a folder
  // nobody else writes to.
  std::string claim(const std::string& path);
  // Forgets every folder: a new session, or a folder removed (the re-download
  // of a site) may have changed them.
  void clear();
  // How many folders were listed (for tests of the cost).
  uint64_t listings() const;

 private:
  struct Folder {
    std::unordered_set<std::string> names;
    // For each wanted name, the number its next candidate starts from.
    std::unordered_map<std::string, int> next_number;
  };
  Folder& folder_locked(const std::string& folder);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Folder> folders_;
  uint64_t listings_ = 0;
};

}  // namespace pagehaul
