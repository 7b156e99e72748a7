/*
 * Maps the save layout to a single "layout=" line and back, with the kinds layout as the answer
 * whenever reading or parsing yields nothing.
 */
#include "settings/save_layout.h"

#include "base/file_bytes.h"

namespace pagehaul {

namespace {
constexpr char kKey[] = "layout=";
constexpr std::size_t kFileMax = 4096;
}  // namespace

std::string layout_file_path(const std::string& data_folder) { return data_folder + "/" + kLayoutFileName; }

const char* save_layout_name(SaveLayout layout) { return layout == SaveLayout::kSite ? "site" : "kinds"; }

std::optional<SaveLayout> parse_save_layout(const std::string& text) {
  if (text == "site") return SaveLayout::kSite;
  if (text == "kinds") return SaveLayout::kKinds;
  return std::nullopt;
}

SaveLayout load_save_layout(const std::string& data_folder) {
  std::string bytes;
  if (!read_file_bytes(layout_file_path(data_folder), bytes, kFileMax)) return SaveLayout::kKinds;
  const std::size_t at = bytes.find(kKey);
  if (at == std::string::npos) return SaveLayout::kKinds;
  // sizeof counts the terminating zero of kKey, so one is taken off: 8 - 1 = 7 characters are
  // skipped.
  std::string value = bytes.substr(at + sizeof kKey - 1);
  // Cuts at the first blank or line end, so "site\r\n" reads as "site"; without one, the whole
  // rest is the value.
  value = value.substr(0, value.find_first_of("\r\n \t"));
  return parse_save_layout(value).value_or(SaveLayout::kKinds);
}

bool store_save_layout(const std::string& data_folder, SaveLayout layout) {
  return replace_file_bytes(layout_file_path(data_folder), std::string(kKey) + save_layout_name(layout) + "\n");
}

}  // namespace pagehaul
