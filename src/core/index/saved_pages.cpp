/*
 * Walks the two mode folders of a save root and makes a SavedPageFile of each page file met, then
 * sorts them by path. The site folder comes from the path itself, and the address from the record
 * in that folder. split_at_mode_folder cuts both the paths in a record and the paths found on
 * disk, so the two meet on the same key. Errors are not reported: an unreadable folder means fewer
 * pages, an unreadable record empty addresses.
 */
#include "index/saved_pages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/file_bytes.h"
#include "base/save_tree.h"

namespace pagehaul {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRecordAddress = "网页url：";
constexpr std::string_view kRecordSavedTo = "保存到：";
// A save record larger than this is not read for addresses.
constexpr std::size_t kRecordMax = 64u * 1024 * 1024;

// Gives 0 when lstat fails; read_saved_page takes 0 as unset and fills in the time of the file it
// opens.
int64_t modified_seconds(const fs::directory_entry& entry) {
  struct stat st;
  return ::lstat(entry.path().c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
}

}  // namespace

bool is_page_file_name(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A name that only starts with a dot, such as ".html", has no extension here.
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  // tolower is undefined for negative values, which the bytes of a UTF-8 name can be where char is
  // signed.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "htm" || ext == "html";
}

std::string site_folder_of(const std::string& saved_path) {
  const auto split = split_at_mode_folder(saved_path);
  if (!split) return {};
  const std::string_view below(split->below);
  if (below.substr(0, below.find('/')) != kBySiteFolder) return {};
  const std::size_t start = below.find('/');
  if (start == std::string_view::npos) return {};
  // For "穗禾网站保存/site/a.htm" the two slashes enclose "site".
  const std::size_t end = below.find('/', start + 1);
  if (end == std::string_view::npos) return {};  // a page right in the mode folder
  return std::string(below.substr(start + 1, end - start - 1));
}

std::unordered_map<std::string, std::string> addresses_in_record(const std::string& record_bytes) {
  std::unordered_map<std::string, std::string> addresses;
  std::string current;
  std::size_t start = 0;
  while (start < record_bytes.size()) {
    std::size_t end = record_bytes.find('\n', start);
    if (end == std::string::npos) end = record_bytes.size();
    std::string_view line(record_bytes.data() + start, end - start);
    // Moved on before the line is looked at, so that the continue below cannot loop on the same
    // line.
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.starts_with(kRecordAddress)) {
      // Stays in force until the next header; a header with an empty address makes the saved paths
      // after it be skipped.
      current = std::string(line.substr(kRecordAddress.size()));
    } else if (line.starts_with(kRecordSavedTo) && !current.empty()) {
      const std::string path(line.substr(kRecordSavedTo.size()));
      const std::size_t slash = path.rfind('/');
      if (!is_page_file_name(slash == std::string::npos ? path : path.substr(slash + 1))) continue;
      if (const auto split = split_at_mode_folder(path)) addresses[split->below] = current;
    }
  }
  return addresses;
}

std::vector<SavedPageFile> find_saved_pages(const std::string& save_root) {
  std::vector<SavedPageFile> pages;
  for (const char* mode : {kBySiteFolder, kByKindFolder}) {
    const fs::path top = fs::path(save_root) / mode;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(top, ec))) continue;
    // Addresses per site, from each site's record, read when its first page is met.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> records;
    fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, ec);
    // A failed increment sets ec and ends the walk of this mode folder, keeping the pages found so
    // far.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      std::error_code type_ec;
      // is_regular_file follows links, so the link test has to come as well.
      if (entry.is_symlink(type_ec) || !entry.is_regular_file(type_ec)) continue;
      const std::string name = entry.path().filename().string();
      if (!is_page_file_name(name)) continue;
      SavedPageFile page;
      page.path = entry.path().string();
      page.site_folder = site_folder_of(page.path);
      page.saved_at = modified_seconds(entry);
      if (!page.site_folder.empty()) {
        // The entry is made even when the record cannot be read, so each site's record is tried
        // once per mode folder.
        auto [known, fresh] = records.try_emplace(page.site_folder);
        if (fresh) {
          std::string bytes;
          const fs::path record = top / page.site_folder / kSaveRecordFile;
          if (!fs::is_symlink(record, type_ec) && read_file_bytes(record.string(), bytes, kRecordMax))
            known->second = addresses_in_record(bytes);
        }
        if (const auto split = split_at_mode_folder(page.path)) {
          const auto found = known->second.find(split->below);
          if (found != known->second.end()) page.address = found->second;
        }
      }
      pages.push_back(std::move(page));
    }
  }
  std::sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return pages;
}

}  // namespace pagehaul
