#pragma once
// Placeholder until the names branch lands (taken from it at the merge).
#include <cstddef>
#include <string>
#include <string_view>

namespace pagehaul {

std::string decoded_file_name(std::string_view encoded_name);
std::string fit_file_name(std::string name, std::size_t max_bytes = 255);

}  // namespace pagehaul
