#include "engine/saved_name.h"

namespace pagehaul {

std::string decoded_file_name(std::string_view encoded_name) { return std::string(encoded_name); }
std::string fit_file_name(std::string name, std::size_t max_bytes) {
  if (name.size() > max_bytes) name.resize(max_bytes);
  return name;
}

}  // namespace pagehaul
