#pragma once
// Downloads that stopped part-way (a stop, a kill, a lost connection) and what
// continuing them needs. Each transfer into a file writes the file's hidden
// partial (OutputFile::open_partial); the folder that keeps the file's name
// record also keeps kPartialRecordFile, one "place TAB address TAB validator"
// line per partial, appended before the first byte is written, so that even a
// killed run leaves a record of what it cut. A later transfer of the same
// address into the same file continues the partial (Range, and If-Range with
// the validator) or starts it anew. A partial an earlier session left that
// the next session into its folder does not take up is removed when that
// session ends (settle), and each record is written anew beside and renamed.
// Any thread; one lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pagehaul {

class NameBook;

inline constexpr char kPartialRecordFile[] = ".pagehaul-partials";
inline constexpr char kPartialRecordHeader[] = "pagehaul-partials 1";

// What an earlier transfer left to continue.
struct LeftPartial {
  int64_t size = 0;       // bytes in the partial
  std::string validator;  // what If-Range asks with ("" when the server sent nothing to check)
};

class PartialFiles {
 public:
  explicit PartialFiles(NameBook& names) : names_(names) {}
  PartialFiles(const PartialFiles&) = delete;
  PartialFiles& operator=(const PartialFiles&) = delete;

  // A session saves into the folder that holds path: the partials an earlier
  // session left there are known from now on (and removed at the end unless
  // taken up), even when this session downloads nothing that streams.
  void enter(const std::string& path);
  // The partial an earlier transfer of key left beside path, when there is
  // one with bytes in it. The partial counts as taken up by this session
  // either way (it is continued or started anew, never removed at the end).
  bool left(std::string_view key, const std::string& path, LeftPartial& out);
  // A transfer of key into path begins writing its partial; validator is what
  // a later transfer may continue it with ("" when none can). On record
  // before the first byte is written. False when it cannot be on record (no
  // book holds path, or the address or validator cannot stand in a record
  // line): the partial must not outlive the transfer then, as nothing would
  // ever find it again.
  bool begin(std::string_view key, const std::string& path, const std::string& validator);
  // The session's end, on the driver thread once every transfer has ended:
  // earlier partials not taken up are removed, each record is written anew
  // with the partials still there, and everything learnt is forgotten.
  void settle();

 private:
  struct Entry {
    std::string key;
    std::string validator;
    bool taken = false;  // this session continued, started or wrote it
  };
  struct Folder {
    std::unordered_map<std::string, Entry> by_place;  // place relative to the folder
    int record_fd = -1;
    bool record_tried = false;
    bool changed = false;  // lines were added, or partials taken up or left
  };
  Folder& folder_locked(const std::string& folder);
  bool append_locked(Folder& f, const std::string& folder, const std::string& place, const Entry& entry);
  // Place of path in its book folder; false when no book holds path.
  bool place_of(const std::string& path, std::string& folder, std::string& place);

  NameBook& names_;
  std::mutex mutex_;
  std::unordered_map<std::string, Folder> folders_;
};

}  // namespace pagehaul
