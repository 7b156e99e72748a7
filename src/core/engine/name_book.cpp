#include "engine/name_book.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <sys/stat.h>

#include <algorithm>

#include "base/file_bytes.h"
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

// Reads the whole of fd, at most max bytes; false past max or on an error.
bool read_fd_bytes(int fd, std::string& out, std::size_t max) {
  char block[16384];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0) return false;
    if (n == 0) return true;
    if (out.size() + static_cast<std::size_t>(n) > max) return false;
    out.append(block, static_cast<std::size_t>(n));
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A validator that can stand in a record line and in a request header.
bool is_usable_validator(std::string_view v) {
  if (v.size() > 512) return false;
  for (const char c : v)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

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

void split_place(const std::string& place, std::string& subfolder, std::string& name) {
  const std::size_t slash = place.rfind('/');
  subfolder = slash == std::string::npos ? std::string() : place.substr(0, slash);
  name = slash == std::string::npos ? place : place.substr(slash + 1);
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

NameBook::Book& NameBook::book_locked(const std::string& folder) {
  auto [it, fresh] = books_.try_emplace(folder);
  Book& book = it->second;
  if (!fresh) return book;
  read_name_record_locked(book, folder);
  read_update_record_locked(book, folder);
  return book;
}

void NameBook::read_name_record_locked(Book& book, const std::string& folder) {
  const int dir = open_save_folder(folder);
  if (dir < 0) return;
  const int fd = ::openat(dir, kNameBookFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  ::close(dir);
  if (fd < 0) return;
  std::string bytes;
  const bool read = read_fd_bytes(fd, bytes, kRecordReadMax);
  ::close(fd);
  if (!read) return;
  // Line by line; a line that does not read as "key TAB place" (a cut last
  // line, a damaged byte) is passed over. A later line for the same key wins.
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short by a kill
    const std::string_view line(bytes.data() + at, end - at);
    at = end + 1;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) continue;
    const std::string_view place = line.substr(tab + 1);
    if (!is_safe_place(place) || place.find('\t') != std::string_view::npos) continue;
    Entry& entry = book.entries[AddressKey::of(line.substr(0, tab))];
    entry.place = std::string(place);
    entry.on_record = true;
    book.recorded_places.insert(entry.place);
  }
  return;
}

NameBook::Subfolder& NameBook::subfolder_locked(Book& book, const std::string& folder, const std::string& subfolder) {
  auto [it, fresh] = book.subfolders.try_emplace(subfolder);
  Subfolder& sub = it->second;
  if (!fresh) return sub;
  ++listings_;
  int highest = 0;
  auto take = [&](const std::string& name) {
    highest = std::max(highest, number_in_name(name));
    sub.names.insert(name);
  };
  // Every entry counts, folders and links included: none may be written over.
  const int dir = open_save_folder(joined(folder, subfolder));
  if (dir >= 0) {
    if (DIR* list = ::fdopendir(dir)) {
      while (const dirent* entry = ::readdir(list)) take(entry->d_name);
      ::closedir(list);
    } else {
      ::close(dir);
    }
  }
  // Files on record but gone from the disk keep their names for their addresses.
  std::string sub_of, name;
  for (const std::string& place : book.recorded_places) {
    split_place(place, sub_of, name);
    if (sub_of == subfolder) take(name);
  }
  sub.next_number = highest + 1;
  return sub;
}

std::string NameBook::make_name_locked(Book& book, const std::string& folder, const NameWish& wish) {
  Subfolder& sub = subfolder_locked(book, folder, wish.subfolder);
  std::string candidate;
  switch (wish.form) {
    case NameWish::Form::kAsIs: {
      candidate = wish.name;
      if (sub.names.count(candidate) == 0) break;
      const std::size_t dot = wish.name.rfind('.');
      const bool has_dot = dot != std::string::npos && dot > 0;
      int& n = sub.next_suffix[wish.name];
      if (n < 1) n = 1;
      for (;; ++n) {
        candidate = has_dot ? wish.name.substr(0, dot) + "_" + std::to_string(n) + wish.name.substr(dot)
                            : wish.name + "_" + std::to_string(n);
        if (sub.names.count(candidate) == 0) break;
      }
      break;
    }
    case NameWish::Form::kNumbered:
    case NameWish::Form::kDefault:
      for (;; ++sub.next_number) {
        const std::string n = std::to_string(sub.next_number);
        candidate =
            wish.form == NameWish::Form::kNumbered ? n + "_" + wish.name : wish.name + "_" + n + "." + wish.extension;
        if (sub.names.count(candidate) == 0) break;
      }
      ++sub.next_number;
      break;
  }
  sub.names.insert(candidate);
  return wish.subfolder.empty() ? candidate : wish.subfolder + "/" + candidate;
}

std::string NameBook::place(const std::string& folder, std::string_view key, const NameWish& wish) {
  std::lock_guard lock(mutex_);
  Book& book = book_locked(folder);
  Entry& entry = book.entries[AddressKey::of(key)];
  if (entry.place.empty()) entry.place = make_name_locked(book, folder, wish);
  return folder + "/" + entry.place;
}

std::string NameBook::known_place(const std::string& folder, std::string_view key) {
  std::lock_guard lock(mutex_);
  Book& book = book_locked(folder);
  const auto it = book.entries.find(AddressKey::of(key));
  if (it == book.entries.end() || it->second.place.empty()) return {};
  return folder + "/" + it->second.place;
}

void NameBook::append_record_locked(Book& book, const std::string& folder, std::string_view key,
                                    const std::string& place) {
  if (!book.record_tried) {
    book.record_tried = true;
    const int dir = open_save_folder(folder);
    if (dir >= 0) {
      book.record_fd = ::openat(dir, kNameBookFile, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
      ::close(dir);
    }
  }
  if (book.record_fd < 0) return;
  std::string line;
  line.reserve(key.size() + place.size() + 2);
  line.append(key).append("\t").append(place).append("\n");
  // One write per line: lines of threads saving side by side never interleave.
  [[maybe_unused]] const ssize_t n = ::write(book.record_fd, line.data(), line.size());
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
  const std::string place = path.substr(folder->size() + 1);
  Entry& entry = book->entries[AddressKey::of(key)];
  if (entry.on_record && entry.place == place) return;
  entry.place = place;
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
  Entry& entry = book->entries[AddressKey::of(key)];
  if (entry.place != path.substr(folder->size() + 1)) return;
  if (entry.validators.etag == v.etag && entry.validators.last_modified == v.last_modified) return;
  entry.validators = v;
  entry.key = std::string(key);
  append_update_locked(*book, *folder, key, v);
}

Validators NameBook::validators(std::string_view key, const std::string& path) {
  std::lock_guard lock(mutex_);
  const std::string* folder = nullptr;
  Book* book = book_of_locked(path, &folder);
  if (!book) return {};
  const auto it = book->entries.find(AddressKey::of(key));
  if (it == book->entries.end() || it->second.place != path.substr(folder->size() + 1)) return {};
  // A file removed from the copy is fetched whole, whatever the server would say.
  if (it->second.validators.empty() || !is_regular_file(path)) return {};
  return it->second.validators;
}

bool NameBook::updating() const {
  std::lock_guard lock(mutex_);
  return updating_;
}

void NameBook::read_update_record_locked(Book& book, const std::string& folder) {
  const int dir = open_save_folder(folder);
  if (dir < 0) return;
  const int fd = ::openat(dir, kUpdateRecordFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  ::close(dir);
  if (fd < 0) return;
  std::string bytes;
  const bool read = read_fd_bytes(fd, bytes, kRecordReadMax);
  ::close(fd);
  const std::string header = std::string(kUpdateRecordHeader) + "\n";
  // A record that does not begin as this program writes it is not trusted at
  // all: every file is asked for without a condition.
  if (!read || bytes.compare(0, header.size(), header) != 0) return;
  std::size_t at = header.size();
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) break;  // cut short by a kill
    const std::string_view line(bytes.data() + at, end - at);
    at = end + 1;
    const std::size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos || tab1 == 0) continue;
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos || line.find('\t', tab2 + 1) != std::string_view::npos) continue;
    const std::string_view etag = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view modified = line.substr(tab2 + 1);
    if (!is_usable_validator(etag) || !is_usable_validator(modified)) continue;
    // Only a file the name record knows can be asked for by its validators.
    const auto it = book.entries.find(AddressKey::of(line.substr(0, tab1)));
    if (it == book.entries.end()) continue;
    it->second.validators = {std::string(etag), std::string(modified)};
    it->second.key = std::string(line.substr(0, tab1));
    if (!it->second.validators.empty()) updating_ = true;
  }
}

void NameBook::append_update_locked(Book& book, const std::string& folder, std::string_view key, const Validators& v) {
  book.update_changed = true;
  if (!book.update_tried) {
    book.update_tried = true;
    const int dir = open_save_folder(folder);
    if (dir >= 0) {
      book.update_fd = ::openat(dir, kUpdateRecordFile, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
      ::close(dir);
    }
    struct stat st;
    if (book.update_fd >= 0 && ::fstat(book.update_fd, &st) == 0 && st.st_size == 0) {
      const std::string header = std::string(kUpdateRecordHeader) + "\n";
      [[maybe_unused]] const ssize_t n = ::write(book.update_fd, header.data(), header.size());
    }
  }
  if (book.update_fd < 0) return;
  std::string line;
  line.append(key).append("\t").append(v.etag).append("\t").append(v.last_modified).append("\n");
  // One write per line, as the name record: a kill cuts at most the last line.
  [[maybe_unused]] const ssize_t n = ::write(book.update_fd, line.data(), line.size());
}

void NameBook::save_update_records_locked() {
  for (auto& [folder, book] : books_) {
    if (book.update_fd >= 0) ::close(book.update_fd);
    book.update_fd = -1;
    book.update_tried = false;
    if (!book.update_changed) continue;
    book.update_changed = false;
    std::string bytes = std::string(kUpdateRecordHeader) + "\n";
    for (const auto& [hash, entry] : book.entries) {
      if (entry.place.empty() || entry.validators.empty() || entry.key.empty()) continue;
      bytes.append(entry.key).append("\t").append(entry.validators.etag).append("\t");
      bytes.append(entry.validators.last_modified).append("\n");
    }
    // Beside, then renamed: a kill leaves the appended record whole.
    OutputFile out(folder + "/" + kUpdateRecordFile, OutputFile::Mode::kBinary);
    if (!out.is_open() || !out.write(bytes) || !out.close()) out.discard();
  }
}

void NameBook::save_update_records() {
  std::lock_guard lock(mutex_);
  save_update_records_locked();
}

bool NameBook::keep_body(std::string_view key, const std::string& path, const KeptBody& body) {
  if (key.empty() || key.find_first_of("\n\r") != std::string_view::npos ||
      body.final_url.find_first_of("\n\r") != std::string::npos)
    return false;
  std::string folder;
  {
    std::lock_guard lock(mutex_);
    const std::string* f = nullptr;
    if (!book_of_locked(path, &f)) return false;
    folder = *f;
  }
  const int dir = open_save_folder(folder);
  if (dir < 0) return false;
  const bool made = ::mkdirat(dir, kKeptBodiesFolder, 0777) == 0 || errno == EEXIST;
  ::close(dir);
  if (!made) return false;
  OutputFile out(folder + "/" + kKeptBodiesFolder + "/" + body_name(key), OutputFile::Mode::kBinary);
  std::string head;
  head.append(key).append("\n").append(body.final_url).append("\n");
  if (out.is_open() && out.write(head) && out.write(body.bytes) && out.close()) return true;
  out.discard();
  return false;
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
  }
  books_.clear();
  updating_ = false;
}

uint64_t NameBook::listings() const {
  std::lock_guard lock(mutex_);
  return listings_;
}

}  // namespace pagehaul
