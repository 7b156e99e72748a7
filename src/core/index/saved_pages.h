#pragma once
// The saved pages of a save tree, found on disk: for rebuilding the index when
// it is missing or damaged. The walk never follows a symbolic link. Any thread.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace pagehaul {

struct SavedPageFile {
  std::string path;         // absolute (as save_root/... names it)
  std::string site_folder;  // the site folder below 穗禾网站保存; "" below 穗禾网站分类
  std::string address;      // from the site's save record; "" when it names none
  int64_t saved_at = 0;     // the file's modification time, seconds since the epoch
};

// Every .htm/.html file below the two mode folders of save_root, in a stable
// order. Files that are links are left out, as are folders reached by a link.
std::vector<SavedPageFile> find_saved_pages(const std::string& save_root);

// The site folder of a saved path: the folder right below 穗禾网站保存, "" for
// a path elsewhere.
std::string site_folder_of(const std::string& saved_path);

// The addresses a site's save record (保存记录.txt) gives its pages: each record
// header "网页url：ADDRESS" is followed by the line "保存到：PATH" of the page it
// saved. Keyed by the path below the save root ("穗禾网站保存/site/a.htm"), so
// that a save tree moved elsewhere still finds them; the last header wins.
std::unordered_map<std::string, std::string> addresses_in_record(const std::string& record_bytes);

// Whether a file name is a saved page's (.htm or .html, any case).
bool is_page_file_name(const std::string& name);

}  // namespace pagehaul
