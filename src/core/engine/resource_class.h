#pragma once
// Which kind a referenced file belongs to, by its extension, and how it is named
// on disk: the one place the link thread, the workers and the page rewrite agree on.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/crawl_state.h"
#include "engine/kinds.h"

namespace pagehaul {

// Per-kind numbering classes; page-support files (CSS, scripts, archives, fonts) are "other".
enum class FileClass { kNone, kSupport, kPicture, kMusic, kFlash, kVideo };

// By extension (lower case, no dot), compared whole; kNone for anything else.
FileClass file_class_of(std::string_view extension);
// The kind box that chooses a class (kPages for page-support files).
Kind kind_of(FileClass c);
// The kind folder a worker saves into. Files a stylesheet refers to are saved
// next to it, in the "css" folder, whatever their kind.
const char* kind_folder_of(FileClass c, bool from_stylesheet);

// The saved file's name inside its kind folder: "number_file name", or for a page
// picture with a picture default name "default_number.extension"; made safe as a
// single path component.
std::string resource_file_name(const EffectiveSettings& settings, const char* kind_folder, int16_t number,
                               std::string_view file_name, std::string_view extension);

// A relative path as a reference in a saved file: every byte but unreserved ones
// and "/" percent-encoded, so that a browser finds the file whatever its name holds.
std::string local_reference(std::string_view relative_path);

}  // namespace pagehaul
