#include "engine/save_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/address_naming.h"

namespace pagehaul {

namespace {
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

const char* mode_folder(const EffectiveSettings& settings) {
  return settings.save_by_kind ? kByKindFolder : kBySiteFolder;
}

std::string safe_component(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '/') c = '_';
  if (out.find_first_not_of('.') == std::string::npos) out.insert(out.begin(), '_');
  return out;
}

std::string save_folder_path(const EffectiveSettings& settings, std::string_view site, std::string_view kind) {
  std::string path = settings.save_root.str() + "/" + mode_folder(settings);
  if (!site.empty()) path += "/" + safe_component(site);
  if (!kind.empty()) path += "/" + safe_component(kind);
  return path;
}

void make_save_folder(const EffectiveSettings& settings, std::string_view site, std::string_view kind) {
  const std::string path = save_folder_path(settings, site, kind);
  const std::string root = settings.save_root.str();
  const std::string relative = path.substr(root.size() + 1);
  const std::size_t slash = relative.rfind('/');
  const int parent =
      slash == std::string::npos ? open_folder_beneath(root, {}) : open_folder_beneath(root, relative.substr(0, slash));
  if (parent < 0) return;
  const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  struct stat st;
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) ::mkdirat(parent, name.c_str(), 0777);
  ::close(parent);
}

std::string unique_file_path(const std::string& path) {
  const std::size_t s = path.rfind('/');
  const std::size_t d = last_byte_of(path, '.');
  const bool dot_in_name = d != std::string::npos && (s == std::string::npos || s < d) && d < path.size();
  std::string candidate = path;
  for (int n = 1; exists(candidate); ++n) {
    if (dot_in_name)
      candidate = path.substr(0, d) + "_" + std::to_string(n) + path.substr(d);
    else
      candidate = path + "_" + std::to_string(n);
  }
  return candidate;
}

}  // namespace pagehaul
