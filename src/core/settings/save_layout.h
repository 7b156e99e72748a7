#pragma once
// How saved copies are laid out, kept in a file of its own beside setting.kbv
// (layout.ini: "layout=kinds" or "layout=site"), so the layout of the settings
// record never changes. Both front ends read the same file.
#include <optional>
#include <string>

#include "engine/layout.h"

namespace pagehaul {

inline constexpr char kLayoutFileName[] = "layout.ini";

std::string layout_file_path(const std::string& data_folder);
// The kind folders unless the file says site; a missing or damaged file is kinds.
SaveLayout load_save_layout(const std::string& data_folder);
// Written beside and renamed over. False when it could not be written.
bool store_save_layout(const std::string& data_folder, SaveLayout layout);
// "kinds" / "site", and back (nullopt for anything else).
const char* save_layout_name(SaveLayout layout);
std::optional<SaveLayout> parse_save_layout(const std::string& text);

}  // namespace pagehaul
