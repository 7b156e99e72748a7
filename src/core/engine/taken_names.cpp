#include "engine/taken_names.h"

#include <dirent.h>

#include "engine/address_naming.h"

namespace pagehaul {

TakenNames::Folder& TakenNames::folder_locked(const std::string& folder) {
  auto [it, fresh] = folders_.try_emplace(folder);
  if (!fresh) return it->second;
  ++listings_;
  // Every entry counts, folders and links included, as the probe it replaces
  // counted whatever the name named.
  if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) it->second.names.emplace(entry->d_name);
    ::closedir(dir);
  }
  return it->second;
}

std::string TakenNames::claim(const std::string& path) {
  const std::size_t s = path.rfind('/');
  const std::string folder = s == std::string::npos ? std::string() : path.substr(0, s);
  const std::string name = s == std::string::npos ? path : path.substr(s + 1);
  const std::size_t d = last_byte_of(name, '.');
  const bool dot_in_name = d != std::string::npos;

  std::lock_guard lock(mutex_);
  Folder& taken = folder_locked(folder);
  std::string candidate = name;
  int& n = taken.next_number[name];
  if (taken.names.count(candidate) > 0) {
    // Numbers below n were found taken before (or given out): the search goes on from there.
    if (n < 1) n = 1;
    for (;; ++n) {
      candidate =
          dot_in_name ? name.substr(0, d) + "_" + std::to_string(n) + name.substr(d) : name + "_" + std::to_string(n);
      if (taken.names.count(candidate) == 0) break;
    }
  }
  taken.names.insert(candidate);
  return folder.empty() ? candidate : folder + "/" + candidate;
}

void TakenNames::clear() {
  std::lock_guard lock(mutex_);
  folders_.clear();
}

uint64_t TakenNames::listings() const {
  std::lock_guard lock(mutex_);
  return listings_;
}

}  // namespace pagehaul
