#pragma once
// Which file each address is saved as, folder by folder. One address gets one
// file in a folder, whichever page names it, and keeps that file from one
// session to the next: the folder keeps a small record of the names it gave
// (kNameBookFile, one "address TAB place" line per saved file, appended as
// files are saved), so a later run writes over the file it wrote before
// instead of adding a numbered copy beside it. A damaged or missing record only
// loses that memory: names are then made new, never shared.
//
// Two different addresses never share a name: a numbered name takes the
// folder's next number (counted per sub-folder, past every number already on
// disk or on record), any other name gets "_1", "_2" ... before its extension
// when the name is taken. The disk is listed once per sub-folder a session
// names something in. Any thread; one lock.
//
// The same folders keep what updating a copy needs (kUpdateRecordFile): the
// ETag and Last-Modified each file came with, so a later run asks the server
// only whether it changed. Lines are appended as files are saved (a later line
// for the same address wins) and the whole record is written anew beside and
// renamed over the old one when the session ends (save_update_records). A
// record whose first line is not kUpdateRecordHeader is not read at all: the
// next run asks for every file without a condition, and loses nothing. Pages
// and stylesheets also keep their bodies as received (kKeptBodiesFolder): an
// unchanged one is planned from those bytes, so its links and files are
// followed without fetching it again.
//
// A session of many files keeps little of them in memory: per address its key
// (AddressKey), its place and the offset of its line in the update record;
// the validators themselves are read back from that line when asked for, and
// the taken names of a sub-folder are kept as hashes.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/address_key.h"
#include "base/key_table.h"

namespace pagehaul {

inline constexpr char kNameBookFile[] = ".pagehaul-names";
inline constexpr char kUpdateRecordFile[] = ".pagehaul-update";
inline constexpr char kUpdateRecordHeader[] = "pagehaul-update 1";
inline constexpr char kKeptBodiesFolder[] = ".pagehaul-bodies";

// The longest ETag or Last-Modified kept on record.
inline constexpr std::size_t kValidatorMax = 512;

// What a conditional request for a saved file asks with ("" when not known).
struct Validators {
  std::string etag;
  std::string last_modified;
  bool empty() const { return etag.empty() && last_modified.empty(); }
};

// A body kept as received, with the address it finally came from.
struct KeptBody {
  std::string final_url;
  std::string bytes;
};
// A body to keep, as the caller holds it.
struct BodyToKeep {
  std::string_view final_url;
  std::string_view bytes;
};

struct NameWish {
  enum class Form {
    kAsIs,      // the name itself, made unique: "a.html", "a_1.html"
    kNumbered,  // "N_name", N the sub-folder's next number
    kDefault,   // "name_N.extension" (a default picture name), N as above
  };
  std::string subfolder;  // below the book's folder, "" for the folder itself
  std::string name;       // one path component
  Form form = Form::kAsIs;
  std::string extension;  // kDefault only
};

class NameBook {
 public:
  NameBook() = default;
  NameBook(const NameBook&) = delete;
  NameBook& operator=(const NameBook&) = delete;
  ~NameBook();

  // The full path key is saved at inside folder (an absolute or save-root
  // based path): the place the record or this session gave it, else a new one
  // made from wish. key is the address (or whatever names the file uniquely).
  std::string place(const std::string& folder, std::string_view key, const NameWish& wish);
  // The place key already has in folder ("" when none), without making one.
  std::string known_place(const std::string& folder, std::string_view key);
  // A file of key was saved at path (a place this book gave out): the folder's
  // record learns it, unless it holds that line already.
  void note_saved(std::string_view key, const std::string& path);
  // As above, and the file came with these validators (empty: none, so the
  // next run asks for it without a condition).
  void note_saved(std::string_view key, const std::string& path, const Validators& validators);
  // The validators on record for the file of key at path, when path is the
  // place key has and the file is still there; empty otherwise.
  Validators validators(std::string_view key, const std::string& path);
  // Whether any folder read so far had validators on record: this session
  // updates an earlier copy.
  bool updating() const;
  // Keeps the body of the file of key at path as received (the file takes its
  // name only when whole); false when it could not be kept.
  bool keep_body(std::string_view key, const std::string& path, const BodyToKeep& body);
  // The body kept for key at path; false when none (or a damaged one) is kept.
  bool kept_body(std::string_view key, const std::string& path, KeptBody& out);
  // The folder of the book that holds path ("" when none does): where the
  // records of the file at path are kept.
  std::string folder_of(const std::string& path);
  // Writes every changed update record anew (beside, then renamed). Called at
  // the end of a session; reset() calls it too.
  void save_update_records();
  // A new session: everything learnt of the folders is forgotten (they may
  // have been changed or removed since), and the records are closed.
  void reset();
  // How many sub-folders were listed (for tests of the cost).
  uint64_t listings() const;

 private:
  // Per file, as few bytes as can say it: the place is a range of the book's
  // text of places, and the validators stay in the update record on disk,
  // where the entry knows the offset of the file's last line.
  struct Entry {
    uint32_t place_at = 0;    // in Book::places
    uint16_t place_size = 0;  // 0: no place given yet
    bool on_record = false;   // the name record holds this place
    int64_t update_at = -1;   // the update record's line with validators, -1 none
  };
  struct Subfolder {
    // A hash of each name taken: on disk, on record, given.
    KeySet<uint64_t> names;
    // kAsIs: the next "_N" to try per name.
    std::unordered_map<std::string, int> next_suffix;
    int highest = 0;      // the highest number in a name on disk or on record
    int next_number = 1;  // kNumbered, kDefault
    bool listed = false;  // the disk was read
  };
  struct Book {
    KeyTable<AddressKey, Entry> entries;
    std::string places;  // every place given or read, one after the other
    std::unordered_map<std::string, Subfolder> subfolders;
    int record_fd = -1;
    bool record_tried = false;
    int update_read_fd = -1;  // the update record as read when the book opened
    int update_fd = -1;       // appends to it (and reads the lines it appended)
    bool update_tried = false;
    bool update_changed = false;  // the update record gained lines this session
    int bodies_fd = -1;           // kKeptBodiesFolder, made on the first body kept
    bool bodies_tried = false;
  };
  Book& book_locked(const std::string& folder);
  Subfolder& subfolder_locked(Book& book, const std::string& folder, const std::string& subfolder);
  std::string make_name_locked(Book& book, const std::string& folder, const NameWish& wish);
  void append_record_locked(Book& book, const std::string& folder, std::string_view key, std::string_view place);
  void read_name_record_locked(Book& book, const std::string& folder);
  void read_update_record_locked(Book& book, const std::string& folder);
  // Appends key's line; answers its offset (-1 when it was not written).
  int64_t append_update_locked(Book& book, const std::string& folder, std::string_view key, const Validators& v);
  // The validators of entry's update line (empty when it has none or it cannot be read).
  Validators validators_locked(const Book& book, const AddressKey& key, const Entry& entry) const;
  // The book whose folder holds path (the longest such folder), or null.
  Book* book_of_locked(const std::string& path, const std::string** folder);
  void save_update_records_locked();
  static std::string_view place_of(const Book& book, const Entry& entry);
  static void set_place(Book& book, Entry& entry, std::string_view place);
  static void take_recorded_name(Book& book, std::string_view place);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Book> books_;
  uint64_t listings_ = 0;
  bool updating_ = false;
};

// The number a saved name carries: the N of "N_name" or of "name_N.ext";
// 0 when it carries none.
int number_in_name(std::string_view name);

}  // namespace pagehaul
