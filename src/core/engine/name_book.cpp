#include "engine/name_book.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <sys/stat.h>

#include <algorithm>

#include "base/file_bytes.h"
#include "base/folder_record.h"
#include "base/output_file.h"
#include "base/save_tree.h"

namespace pagehaul {

namespace {

// A record larger than this is not read (names are then made new).
constexpr std::size_t kRecordReadMax = 64u * 1024 * 1024;

std::string joined(const std::string& folder, const std::string& sub) {
  if (sub.empty()) return folder;
  return folder + "/" + sub;
}

// An update record line: "key TAB etag TAB modified"; false when it is not one.
bool split_update_line(std::string_view line, std::string_view& key, std::string_view& etag,
                       std::string_view& modified) {
  const std::size_t tab1 = line.find('\t');
  if (tab1 == std::string_view::npos || tab1 == 0) return false;
  const std::size_t tab2 = line.find('\t', tab1 + 1);
  if (tab2 == std::string_view::npos || line.find('\t', tab2 + 1) != std::string_view::npos) return false;
  key = line.substr(0, tab1);
  etag = line.substr(tab1 + 1, tab2 - tab1 - 1);
  modified = line.substr(tab2 + 1);
  return true;
}

// A name as the sub-folders' sets hold it.
uint64_t name_hash(std::string_view name) { return KeyBits<AddressKey>::of(AddressKey::of(name)); }

// The longest update line read back: an address and two usable validators.
constexpr std::size_t kUpdateLineMax = 64 * 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A validator that can stand in a record line and in a request header.
bool is_usable_validator(std::string_view v) { return is_record_field(v, kValidatorMax); }

// A kept body's file name: FNV-1a of the key, in hex. The file's first line
// holds the key itself, so two keys that meet in one name are told apart.
std::string body_name(std::string_view key) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string name(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) name[static_cast<std::size_t>(i)] = kHex[h & 0xf];
  return name;
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int number_in_name(std::string_view name) {
  auto to_number = [](std::string_view digits) {
    if (digits.empty() || digits.size() > 9) return 0;
    int n = 0;
    for (const char c : digits) n = n * 10 + (c - '0');
    return n;
  };
  std::size_t lead = 0;
  while (lead < name.size() && is_digit(name[lead])) ++lead;
  if (lead > 0 && lead < name.size() && name[lead] == '_') return to_number(name.substr(0, lead));
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
  std::size_t first = stem.size();
  while (first > 0 && is_digit(stem[first - 1])) --first;
  if (first < stem.size() && first > 0 && stem[first - 1] == '_') return to_number(stem.substr(first));
  return 0;
}

NameBook::~NameBook() { reset(); }

std::string_view NameBook::place_of(const Book& book, const Entry& entry) {
  return std::string_view(book.places).substr(entry.place_at, entry.place_size);
}

void NameBook::set_place(Book& book, Entry& entry, std::string_view place) {
  if (place_of(book, entry) == place) return;
  // A place is a relative path of a few components; a book holds at most
  // 4 GB of them. One that does not fit is not remembered (its address is
  // named anew when named again).
  if (place.empty() || place.size() > UINT16_MAX || book.places.size() + place.size() > UINT32_MAX) return;
  entry.place_at = static_cast<uint32_t>(book.places.size());
  entry.place_size = static_cast<uint16_t>(place.size());
  book.places.append(place);
}

// A recorded name stays taken in its sub-folder, file on disk or not.
void NameBook::take_recorded_name(Book& book, std::string_view place) {
  const std::size_t slash = place.rfind('/');
  const std::string subfolder(slash == std::string_view::npos ? std::string_view() : place.substr(0, slash));
  const std::string_view name = slash == std::string_view::npos ? place : place.substr(slash + 1);
  Subfolder& sub = book.subfolders[subfolder];
  sub.names.insert(name_hash(name));
  sub.highest = std::max(sub.highest, number_in_name(name));
}

NameBook::Book& NameBook::book_locked(const std::string& folder) {
  auto [it, fresh] = books_.try_emplace(folder);
  Book& book = it->second;
  if (!fresh) return book;
  read_name_record_locked(book, folder);
  read_update_record_locked(book, folder);
  return book;
}

void NameBook::read_name_record_locked(Book& book, const std::string& folder) {
  const int fd = open_folder_record_to_read(folder, kNameBookFile);
  if (fd < 0) return;
  // Line by line; a line that does not read as "key TAB place" (a cut last
  // line, a damaged byte) is passed over. A later line for the same key wins.
  for_each_record_line(fd, kRecordReadMax, [&](std::string_view line, int64_t) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) return;
    const std::string_view place = line.substr(tab + 1);
    if (!is_safe_place(place) || place.find('\t') != std::string_view::npos || place.size() > UINT16_MAX) return;
    Entry& entry = book.entries[AddressKey::of(line.substr(0, tab))];
    set_place(book, entry, place);
    entry.on_record = true;
    take_recorded_name(book, place);
  });
  ::close(fd);
}

NameBook::Subfolder& NameBook::subfolder_locked(Book& book, const std::string& folder, const std::string& subfolder) {
  Subfolder& sub = book.subfolders[subfolder];
  if (sub.listed) return sub;
  sub.listed = true;
  ++listings_;
  // Every entry counts, folders and links included: none may be written over.
  // The names on record are in the set already.
  const int dir = open_save_folder(joined(folder, subfolder));
  if (dir >= 0) {
    if (DIR* list = ::fdopendir(dir)) {
      while (const dirent* entry = ::readdir(list)) {
        sub.highest = std::max(sub.highest, number_in_name(entry->d_name));
        sub.names.insert(name_hash(entry->d_name));
      }
      ::closedir(list);
    } else {
      ::close(dir);
    }
  }
  sub.next_number = sub.highest + 1;
  return sub;
}

std::string NameBook::make_name_locked(Book& book, const std::string& folder, const NameWish& wish) {
  Subfolder& sub = subfolder_locked(book, folder, wish.subfolder);
  auto taken = [&sub](const std::string& name) { return sub.names.contains(name_hash(name)); };
  std::string candidate;
  switch (wish.form) {
    case NameWish::Form::kAsIs: {
      candidate = wish.name;
      if (!taken(candidate)) break;
      const std::size_t dot = wish.name.rfind('.');
      const bool has_dot = dot != std::string::npos && dot > 0;
      int& n = sub.next_suffix[wish.name];
      if (n < 1) n = 1;
      for (;; ++n) {
        candidate = has_dot ? wish.name.substr(0, dot) + "_" + std::to_string(n) + wish.name.substr(dot)
                            : wish.name + "_" + std::to_string(n);
        if (!taken(candidate)) break;
      }
      break;
    }
    case NameWish::Form::kNumbered:
    case NameWish::Form::kDefault:
      for (;; ++sub.next_number) {
        const std::string n = std::to_string(sub.next_number);
        candidate =
            wish.form == NameWish::Form::kNumbered ? n + "_" + wish.name : wish.name + "_" + n + "." + wish.extension;
        if (!taken(candidate)) break;
      }
      ++sub.next_number;
      break;
  }
  sub.names.insert(name_hash(candidate));
  return wish.subfolder.empty() ? candidate : wish.subfolder + "/" + candidate;
}

std::string NameBook::place(const std::string& folder, std::string_view key, const NameWish& wish) {
  std::lock_guard lock(mutex_);
  Book& book = book_locked(folder);
  Entry& entry = *book.entries.insert(AddressKey::of(key)).first;
  if (entry.place_size > 0) return folder + "/" + std::string(place_of(book, entry));
  // Naming touches the sub-folders only: entry stays where it is.
  const std::string made = make_name_locked(book, folder, wish);
  set_place(book, entry, made);
  return folder + "/" + made;
}

std::string NameBook::known_place(const std::string& folder, std::string_view key) {
  std::lock_guard lock(mutex_);
  Book& book = book_locked(folder);
  const Entry* entry = book.entries.find(AddressKey::of(key));
  if (!entry || entry->place_size == 0) return {};
  return folder + "/" + std::string(place_of(book, *entry));
}

void NameBook::append_record_locked(Book& book, const std::string& folder, std::string_view key,
                                    std::string_view place) {
  if (!book.record_tried) {
    book.record_tried = true;
    book.record_fd = open_folder_record(folder, kNameBookFile);
  }
  if (book.record_fd < 0) return;
  std::string line;
  line.reserve(key.size() + place.size() + 2);
  line.append(key).append("\t").append(place).append("\n");
  append_record_line(book.record_fd, line);
}

NameBook::Book* NameBook::book_of_locked(const std::string& path, const std::string** folder) {
  // The longest folder when one lies in another.
  Book* book = nullptr;
  *folder = nullptr;
  for (auto& [name, candidate] : books_) {
    if (path.size() <= name.size() + 1 || path.compare(0, name.size(), name) != 0 || path[name.size()] != '/') continue;
    if (!*folder || name.size() > (*folder)->size()) {
      book = &candidate;
      *folder = &name;
    }
  }
  return book;
}

std::string NameBook::folder_of(const std::string& path) {
  std::lock_guard lock(mutex_);
  const std::string* folder = nullptr;
  book_of_locked(path, &folder);
  return folder ? *folder : std::string();
}

void NameBook::note_saved(std::string_view key, const std::string& path) {
  if (key.empty() || key.find_first_of("\t\n\r") != std::string_view::npos) return;
  std::lock_guard lock(mutex_);
  const std::string* folder = nullptr;
  Book* book = book_of_locked(path, &folder);
  if (!book) return;
  const std::string_view place = std::string_view(path).substr(folder->size() + 1);
  Entry& entry = book->entries[AddressKey::of(key)];
  if (entry.on_record && place_of(*book, entry) == place) return;
  set_place(*book, entry, place);
  entry.on_record = true;
  append_record_locked(*book, *folder, key, place);
}

void NameBook::note_saved(std::string_view key, const std::string& path, const Validators& given) {
  note_saved(key, path);
  if (key.empty() || key.find_first_of("\t\n\r") != std::string_view::npos) return;
  Validators v = given;
  if (!is_usable_validator(v.etag) || !is_usable_validator(v.last_modified)) v = {};
  std::lock_guard lock(mutex_);
  const std::string* folder = nullptr;
  Book* book = book_of_locked(path, &folder);
  if (!book) return;
  const AddressKey hash = AddressKey::of(key);
  Entry* entry = book->entries.find(hash);
  if (!entry || place_of(*book, *entry) != std::string_view(path).substr(folder->size() + 1)) return;
  const Validators known = validators_locked(*book, hash, *entry);
  if (known.etag == v.etag && known.last_modified == v.last_modified) return;
  const int64_t at = append_update_locked(*book, *folder, key, v);
  // Appending touches no entry: entry is still the file's.
  entry->update_at = v.empty() ? -1 : at;
}

Validators NameBook::validators_locked(const Book& book, const AddressKey& key, const Entry& entry) const {
  const int fd = book.update_fd >= 0 ? book.update_fd : book.update_read_fd;
  std::string line;
  std::string_view text, etag, modified;
  if (entry.update_at < 0 || fd < 0 || !record_line_at(fd, entry.update_at, kUpdateLineMax, line) ||
      !split_update_line(line, text, etag, modified) || !(AddressKey::of(text) == key))
    return {};
  return {std::string(etag), std::string(modified)};
}

Validators NameBook::validators(std::string_view key, const std::string& path) {
  std::lock_guard lock(mutex_);
  const std::string* folder = nullptr;
  Book* book = book_of_locked(path, &folder);
  if (!book) return {};
  const AddressKey hash = AddressKey::of(key);
  const Entry* entry = book->entries.find(hash);
  if (!entry || entry->update_at < 0 || place_of(*book, *entry) != std::string_view(path).substr(folder->size() + 1))
    return {};
  // A file removed from the copy is fetched whole, whatever the server would say.
  if (!is_regular_file(path)) return {};
  return validators_locked(*book, hash, *entry);
}

bool NameBook::updating() const {
  std::lock_guard lock(mutex_);
  return updating_;
}

void NameBook::read_update_record_locked(Book& book, const std::string& folder) {
  const int fd = open_folder_record_to_read(folder, kUpdateRecordFile);
  if (fd < 0) return;
  const std::string header = std::string(kUpdateRecordHeader) + "\n";
  std::string first;
  // A record that does not begin as this program writes it is not trusted at
  // all: every file is asked for without a condition.
  if (!record_line_at(fd, 0, header.size(), first) || first + "\n" != header) {
    ::close(fd);
    return;
  }
  bool some = false;
  const bool whole = for_each_record_line(fd, kRecordReadMax, [&](std::string_view line, int64_t at) {
    std::string_view key, etag, modified;
    if (at == 0 || !split_update_line(line, key, etag, modified)) return;
    if (!is_usable_validator(etag) || !is_usable_validator(modified)) return;
    // Only a file the name record knows can be asked for by its validators.
    Entry* entry = book.entries.find(AddressKey::of(key));
    if (!entry) return;
    const bool known = !etag.empty() || !modified.empty();
    entry->update_at = known ? at : -1;
    some = some || known;
  });
  // A record too large or unreadable is not read at all, as a damaged one.
  if (!whole) {
    book.entries.for_each([](const AddressKey&, Entry& entry) { entry.update_at = -1; });
    ::close(fd);
    return;
  }
  // The record stays open: the validators are read from it when asked for.
  book.update_read_fd = fd;
  if (some) updating_ = true;
}

int64_t NameBook::append_update_locked(Book& book, const std::string& folder, std::string_view key,
                                       const Validators& v) {
  book.update_changed = true;
  if (!book.update_tried) {
    book.update_tried = true;
    book.update_fd = open_folder_record(folder, kUpdateRecordFile, kUpdateRecordHeader);
  }
  if (book.update_fd < 0) return -1;
  std::string line;
  line.append(key).append("\t").append(v.etag).append("\t").append(v.last_modified).append("\n");
  // This book's lock makes it the only writer, so the line begins at the end.
  const off_t at = ::lseek(book.update_fd, 0, SEEK_END);
  return at >= 0 && append_record_line(book.update_fd, line) ? static_cast<int64_t>(at) : -1;
}

void NameBook::save_update_records_locked() {
  for (auto& [folder, book] : books_) {
    if (book.update_changed) {
      book.update_changed = false;
      // Each file's last line, read back from the record as it grew.
      const int from = book.update_fd >= 0 ? book.update_fd : book.update_read_fd;
      const std::string path = folder + "/" + kUpdateRecordFile;
      OutputFile out(path, OutputFile::Mode::kBinary);
      bool ok = out.is_open() && out.write(std::string(kUpdateRecordHeader) + "\n");
      std::string lines, line;
      book.entries.for_each([&](const AddressKey& key, Entry& entry) {
        std::string_view text, etag, modified;
        if (!ok || entry.place_size == 0 || entry.update_at < 0 || from < 0 ||
            !record_line_at(from, entry.update_at, kUpdateLineMax, line) ||
            !split_update_line(line, text, etag, modified) || !(AddressKey::of(text) == key))
          return;
        lines.append(line).append("\n");
        if (lines.size() >= 64 * 1024) {
          ok = out.write(lines);
          lines.clear();
        }
      });
      // Beside, then renamed: a kill leaves the appended record whole.
      if (ok && out.write(lines) && out.close()) {
        // The entries now name the lines of the new record.
        if (book.update_read_fd >= 0) ::close(book.update_read_fd);
        book.update_read_fd = open_folder_record_to_read(folder, kUpdateRecordFile);
        book.entries.for_each([](const AddressKey&, Entry& entry) { entry.update_at = -1; });
        if (book.update_read_fd >= 0)
          for_each_record_line(book.update_read_fd, kRecordReadMax, [&](std::string_view rewritten, int64_t at) {
            std::string_view key, etag, modified;
            if (at == 0 || !split_update_line(rewritten, key, etag, modified)) return;
            if (Entry* entry = book.entries.find(AddressKey::of(key))) entry->update_at = at;
          });
      } else {
        out.discard();
      }
    }
    if (book.update_fd >= 0) ::close(book.update_fd);
    book.update_fd = -1;
    book.update_tried = false;
  }
}

void NameBook::save_update_records() {
  std::lock_guard lock(mutex_);
  save_update_records_locked();
}

bool NameBook::keep_body(std::string_view key, const std::string& path, const BodyToKeep& body) {
  if (key.empty() || key.find_first_of("\n\r") != std::string_view::npos ||
      body.final_url.find_first_of("\n\r") != std::string_view::npos)
    return false;
  int bodies = -1;
  {
    std::lock_guard lock(mutex_);
    const std::string* folder = nullptr;
    Book* book = book_of_locked(path, &folder);
    if (!book) return false;
    // The folder is made and opened once a session: a page's body is one
    // file written into it, no walk from the save root.
    if (!book->bodies_tried) {
      book->bodies_tried = true;
      const int dir = open_save_folder(*folder);
      if (dir >= 0) {
        if (::mkdirat(dir, kKeptBodiesFolder, 0777) == 0 || errno == EEXIST)
          book->bodies_fd = ::openat(dir, kKeptBodiesFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
      }
    }
    if (book->bodies_fd < 0) return false;
    bodies = ::dup(book->bodies_fd);  // the book may be reset meanwhile
  }
  if (bodies < 0) return false;
  std::string head;
  head.append(key).append("\n").append(body.final_url).append("\n");
  // Never a body cut short under its name.
  const bool kept = write_whole_at(bodies, body_name(key), {head, body.bytes});
  ::close(bodies);
  return kept;
}

bool NameBook::kept_body(std::string_view key, const std::string& path, KeptBody& out) {
  std::string folder;
  {
    std::lock_guard lock(mutex_);
    const std::string* f = nullptr;
    if (!book_of_locked(path, &f)) return false;
    folder = *f;
  }
  std::string bytes;
  if (!read_file_bytes(folder + "/" + kKeptBodiesFolder + "/" + body_name(key), bytes, kRecordReadMax)) return false;
  const std::size_t first = bytes.find('\n');
  if (first == std::string::npos || std::string_view(bytes).substr(0, first) != key) return false;
  const std::size_t second = bytes.find('\n', first + 1);
  if (second == std::string::npos) return false;
  out.final_url = bytes.substr(first + 1, second - first - 1);
  out.bytes = bytes.substr(second + 1);
  return true;
}

void NameBook::reset() {
  std::lock_guard lock(mutex_);
  save_update_records_locked();
  for (auto& [folder, book] : books_) {
    if (book.record_fd >= 0) ::close(book.record_fd);
    if (book.update_read_fd >= 0) ::close(book.update_read_fd);
    if (book.bodies_fd >= 0) ::close(book.bodies_fd);
  }
  books_.clear();
  updating_ = false;
}

uint64_t NameBook::listings() const {
  std::lock_guard lock(mutex_);
  return listings_;
}

}  // namespace pagehaul
