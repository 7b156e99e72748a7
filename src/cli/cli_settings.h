#pragma once
// --settings and --set: the stored settings, shown and changed with the
// settings dialog's rules.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace pagehaul {
struct Context;
}

namespace pagehaul::cli {

void print_settings(pagehaul::Context& ctx, std::ostream& out);

// Applies every KEY=VALUE to the stored record and saves it. On a bad key or
// value, or when the dialog's check refuses, nothing is saved and error says why.
bool set_settings(pagehaul::Context& ctx, const std::vector<std::pair<std::string, std::string>>& changes,
                  std::string& error);

}  // namespace pagehaul::cli
