#pragma once
// The small record files a folder of the save tree keeps about its own files
// (which name each address has, what each came with, which downloads stopped
// part-way): read whole or a block at a time, a line read back from where it
// begins, appended a line at a time, removed. The folder is opened without
// following a link below the save root, and the record itself is never a
// link. Any thread; callers serialise writes to one record.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pagehaul {

// The whole record name of folder into out (appended); false when it is
// missing, unreadable or larger than max.
bool read_folder_record(const std::string& folder, const char* name, std::size_t max, std::string& out);

// Opens the record for reading; -1 when it is missing or cannot be opened.
int open_folder_record_to_read(const std::string& folder, const char* name);

// Calls line(text, offset) for every whole line of fd from its start, without
// its line break, reading a block at a time (a record of many files is never
// held whole); a last line without its break (cut by a kill) is left out.
// Nothing is read from a file larger than max; false then or on a read error.
bool for_each_record_line(int fd, std::size_t max, const std::function<void(std::string_view, int64_t)>& line);

// The line of fd that begins at offset, without its break, into out; false
// when no whole line of at most max bytes begins there.
bool record_line_at(int fd, int64_t offset, std::size_t max, std::string& out);

// Opens the record for appending, and for reading back what it holds (made
// when missing); a new, empty one first gets header and a line break unless
// header is empty. -1 when it cannot be opened.
int open_folder_record(const std::string& folder, const char* name, std::string_view header = {});

// Appends line in one write, so that lines of threads side by side never
// interleave and a kill cuts at most the last one. False when not all of it went.
bool append_record_line(int fd, std::string_view line);

// A field that can stand in a record line (and in a request header): at most
// max bytes, no control character (no tab, no line break).
bool is_record_field(std::string_view field, std::size_t max);

// Removes the record (a link there goes, not what it names).
void remove_folder_record(const std::string& folder, const char* name);

}  // namespace pagehaul
