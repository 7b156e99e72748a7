#pragma once
// The small record files a folder of the save tree keeps about its own files
// (which name each address has, what each came with, which downloads stopped
// part-way): read whole, appended a line at a time, removed. The folder is
// opened without following a link below the save root, and the record itself
// is never a link. Any thread; callers serialise writes to one record.
#include <cstddef>
#include <string>
#include <string_view>

namespace pagehaul {

// The whole record name of folder into out (appended); false when it is
// missing, unreadable or larger than max.
bool read_folder_record(const std::string& folder, const char* name, std::size_t max, std::string& out);

// Opens the record for appending (made when missing); a new, empty one first
// gets header and a line break unless header is empty. -1 when it cannot be opened.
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
