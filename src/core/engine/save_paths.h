#pragma once
// Where things are saved below the save root, the save folder maker, and the two
// folder operations of the save layout: the site folder name of an address and
// the removal of a tree. (A file's unique name: taken_names.h.)
#include <optional>
#include <string>
#include <string_view>

#include "base/save_tree.h"
#include "engine/crawl_state.h"

namespace pagehaul {

// The mode folder of the current save mode ("穗禾网站保存" or "穗禾网站分类";
// the site's own layout always saves below "穗禾网站保存").
const char* mode_folder(const EffectiveSettings& settings);

// A single path component that is safe to use below the save root: "." and ".."
// and empty names never name a folder or a file, and "/" never splits one.
// Answers the name unchanged when it is already safe; otherwise "_" stands in for
// each offending "/" and an all-dots or empty name becomes "_" + name.
std::string safe_component(std::string_view name);

// The site folder a session's records (and, in the kinds layout, its files) go
// to: none when saving by kind in the kinds layout, else site_folder_name.
std::string_view site_folder_for(const EffectiveSettings& settings, std::string_view site_folder_name);

// save root / mode folder [/ site] [/ kind]; site and kind are made safe.
std::string save_folder_path(const EffectiveSettings& settings, std::string_view site, std::string_view kind);

// Creates save_folder_path(...) when nothing of that name exists (one level; the
// parent must exist). Failures are ignored. A symbolic link on the way below the
// save root is never followed: nothing is created through it.
void make_save_folder(const EffectiveSettings& settings, std::string_view site, std::string_view kind);

// Makes the folders path lies in, below its mode folder, when the layout is the
// site's own (the kinds layout makes its few folders when a page starts). No
// symbolic link below the save root is followed. Failures are ignored: the
// file's own open then fails and says why.
void make_folders_for(const EffectiveSettings& settings, const std::string& path);

// The name a site folder gets when an address yields nothing usable.
inline constexpr char kUnknownSiteFolder[] = "unknown";

// A folder name from an address behind its scheme: ASCII letters, digits and "."
// of the first 128 bytes, "/" as "-" (a "/" ending the whole text is dropped).
// Never "", "." or "..": those become "unknown".
std::string make_site_folder_name(std::string_view text);

// Removes a folder with everything in it, read-only entries too. Symbolic links
// are never followed: a link in the tree (or the path itself, when it is a link)
// is removed as a link and its target is left alone. What cannot be removed stays;
// nothing is reported. Refuses an empty path, "/" and a path whose last component
// is "." or "..".
void remove_folder_tree(const std::string& path);

}  // namespace pagehaul
