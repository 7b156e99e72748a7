#pragma once
// Whole files in and out, for the passes that mend saved files after the fact.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pagehaul {

// Reads at most max bytes of the file into out. False when it cannot be read or
// is larger than max.
bool read_file_bytes(const std::string& path, std::string& out, std::size_t max);

// Writes bytes beside path and renames them over it, so the file is either the
// old one or the new one whole, never a mix. False (old file kept) on failure.
bool replace_file_bytes(const std::string& path, std::string_view bytes);

// How a write beside a file ended.
enum class BesideWrite {
  kReplaced,    // the file at path holds the bytes
  kNotCreated,  // temp_path could not be made; nothing was touched
  kFailed,      // written or renamed short; the temporary file is gone again
};
// Writes the bytes to temp_path (a file left there before is emptied first) and
// renames it over path: the file is the old one or the new one whole, never a
// mix. For the data folder's small files, whose temporary names are known (a
// stale one is taken over, not piled up); files of the save tree go through
// OutputFile instead.
BesideWrite write_beside(const std::string& path, const std::string& temp_path, std::string_view bytes);

// True when the file at path holds exactly these bytes (a shared file a page
// saves again: rewriting it would only cost the disk a truncation).
bool file_holds(const std::string& path, const std::string& bytes);

// The size of the file at path, or 0 when it cannot be read.
int64_t file_size_of(const std::string& path);

// Writes all of bytes to fd, however many writes it takes; false on an error.
bool write_all_bytes(int fd, std::string_view bytes);

// Whether a file opened unnamed in a folder (O_TMPFILE) can be given a name
// later: linkat reaches it through /proc without privileges.
bool can_name_unnamed_files();

// A hidden name beside name, distinct among the files written at once by the
// threads and processes of the program.
std::string temp_name_beside(const std::string& name);

// Gives the unnamed file fd, opened in the folder dir, the name there. A file
// or link already of that name is replaced through a name beside it; a link is
// not written through (ELOOP). False with errno set on failure; the name then
// is as it was.
bool name_unnamed_file(int fd, int dir, const std::string& name);

// Writes parts, one after the other, as the file name in the folder dir. The
// file takes the name only when whole: written unnamed and linked in where the
// system allows, else beside the name and renamed over it; a link of that name
// is not written through. False when it could not be written whole.
bool write_whole_at(int dir, const std::string& name, std::initializer_list<std::string_view> parts);

// Renames temp over name in the folder dir; a link of that name is not
// replaced (ELOOP). False with errno set on failure, and temp is removed then.
bool rename_over_name(int dir, const std::string& temp, const std::string& name);

// A file with no name in folder, open for reading and writing, for this
// process alone: nothing is left behind however the program ends. -1 when it
// cannot be made.
int open_unnamed_file(const std::string& folder);

}  // namespace pagehaul
