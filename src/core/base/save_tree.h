#pragma once
// The save tree as the file system sees it: the two mode folders directly
// inside the save root, the record files' names, and the walk below the root
// that never follows a symbolic link. Output files and the engine's save folders both stand on it.
#include <optional>
#include <string>
#include <string_view>

namespace pagehaul {

// Mode folders directly inside the save root.
inline constexpr char kBySiteFolder[] = "穗禾网站保存";
inline constexpr char kByKindFolder[] = "穗禾网站分类";

// The record files of a site folder: the log's lines go there, and the page
// thread writes their headers when a page starts.
inline constexpr char kDownloadRecordFile[] = "下载记录.txt";
inline constexpr char kSaveRecordFile[] = "保存记录.txt";

// Everything the engine writes lies below a mode folder of the save root. For a
// path of such a file: the save root (everything before the first component
// that names a mode folder) and the rest; nullopt for a path outside any.
struct SaveRootSplit {
  std::string root;
  std::string below;  // "穗禾网站保存/site/picture/1_a.gif"
};
std::optional<SaveRootSplit> split_at_mode_folder(const std::string& path);

// Opens the folder root/relative for openat, following links up to and with
// the root but none below it (O_NOFOLLOW step by step). Answers -1 with errno
// set on failure (ELOOP: a link below the root). The caller closes what it
// gets. A folder once opened stays open for the next call (a duplicate is
// answered), until it is removed or forget_open_folders() is called.
int open_folder_beneath(const std::string& root, std::string_view relative);

// Whether root/relative is a folder open_folder_beneath can open; a folder kept
// open answers without a descriptor made for the caller.
bool folder_beneath_exists(const std::string& root, std::string_view relative);

// Closes the folders kept open. A session calls it at its start and end: a
// save root renamed or replaced between sessions is then looked up afresh.
void forget_open_folders();

// Opens a folder of the save tree for openat (no link followed below the root;
// a folder outside any save tree as given). -1 with errno set on failure.
int open_save_folder(const std::string& folder);

// A place a record file names below its folder: relative, without empty, "."
// or ".." components, so it can never lead out of that folder.
bool is_safe_place(std::string_view place);

}  // namespace pagehaul
