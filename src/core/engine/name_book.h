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
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/address_key.h"

namespace pagehaul {

inline constexpr char kNameBookFile[] = ".pagehaul-names";
inline constexpr char kUpdateRecordFile[] = ".pagehaul-update";
inline constexpr char kUpdateRecordHeader[] = "pagehaul-update 1";
inline constexpr char kKeptBodiesFolder[] = ".pagehaul-bodies";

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
  // Keeps the body of the file of key at path as received (beside, then
  // renamed); false when it could not be kept.
  bool keep_body(std::string_view key, const std::string& path, const KeptBody& body);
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
  struct Entry {
    std::string place;       // relative to the book's folder
    bool on_record = false;  // the record file holds this line
    Validators validators;
    std::string key;  // the address, kept with validators for the rewritten record
  };
  struct Subfolder {
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, int> next_suffix;  // kAsIs: the next "_N" to try per name
    int next_number = 1;                               // kNumbered, kDefault
  };
  struct Book {
    std::unordered_map<AddressKey, Entry, AddressKeyHash> entries;
    std::unordered_map<std::string, Subfolder> subfolders;
    std::unordered_set<std::string> recorded_places;  // read from the record, for the sub-folders' listings
    int record_fd = -1;
    bool record_tried = false;
    int update_fd = -1;
    bool update_tried = false;
    bool update_changed = false;  // the update record gained lines this session
  };
  Book& book_locked(const std::string& folder);
  Subfolder& subfolder_locked(Book& book, const std::string& folder, const std::string& subfolder);
  std::string make_name_locked(Book& book, const std::string& folder, const NameWish& wish);
  void append_record_locked(Book& book, const std::string& folder, std::string_view key, const std::string& place);
  void read_name_record_locked(Book& book, const std::string& folder);
  void read_update_record_locked(Book& book, const std::string& folder);
  void append_update_locked(Book& book, const std::string& folder, std::string_view key, const Validators& v);
  // The book whose folder holds path (the longest such folder), or null.
  Book* book_of_locked(const std::string& path, const std::string** folder);
  void save_update_records_locked();

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Book> books_;
  uint64_t listings_ = 0;
  bool updating_ = false;
};

// The number a saved name carries: the N of "N_name" or of "name_N.ext";
// 0 when it carries none.
int number_in_name(std::string_view name);

}  // namespace pagehaul
