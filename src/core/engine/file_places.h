#pragma once
// Where a page, its text and the files it names are saved, in either layout:
//
//   kinds  pages flat in the site folder (穗禾网站保存/<site>/, or 穗禾网站分类/
//          when saving by kind), files in kind folders as "N_name" (N the
//          folder's next number), texts in "text/";
//   site   穗禾网站保存/<host[:port]>/<path as on the server>, with the
//          server's own names: "index.html" for a folder address, ".html"
//          added to a page whose name lacks it, a query kept as "@query"
//          before the extension; a page's text beside it.
//
// Every name goes through the session's NameBook, so one address is one file
// in its folder, in this session and the next. Names are the percent-decoded
// ones where that is a valid, safe name. Any thread.
#include <string>
#include <string_view>

#include "engine/crawl_state.h"
#include "engine/resource_class.h"

namespace pagehaul {

class NameBook;

inline constexpr char kFolderIndexName[] = "index.html";

struct FilePlaces {
  NameBook& book;
  const EffectiveSettings& settings;
  std::string site_folder_name;  // the kinds layout's site folder (empty: by kind, or none yet)

  // The folder a kinds-layout site keeps its book in: the site folder, or the
  // kind mode's folder.
  std::string kinds_folder() const;
  // The host folder of an absolute address in the site layout.
  std::string host_folder(std::string_view url) const;

  // The page of address (as requested, canonical and without fragment).
  std::string page(std::string_view address) const;
  // The page of address when it has its place already (given this session or
  // on record), "" otherwise: nothing is named.
  std::string known_page(std::string_view address) const;
  // The text of the page of address saved at page_path (page_path may be
  // empty when pages are not kept).
  std::string text(std::string_view address, std::string_view page_path) const;
  // A file a page or a stylesheet loads.
  std::string file(std::string_view url, FileClass file_class, bool stylesheet, bool from_stylesheet) const;
  // The folder a page of address is (or would be) saved in, for the references
  // of a page that is not kept itself.
  std::string page_folder(std::string_view address) const;
};

// The safe name of a host folder: the host as a person reads it (IDN decoded),
// with ":port" when the address names one.
std::string host_folder_name(std::string_view url);

// The stem the text of a page is named by, from its address and the text
// default name: the default name, the last path segment without its
// extension, or the fixed names of a folder address and of an address without
// a scheme.
std::string text_name(const std::string& address, std::string_view default_name);

// A path from the folder from_folder to the file to, both below the same root:
// "../" for each component of from_folder not shared, then the rest of to.
std::string relative_path(std::string_view from_folder, std::string_view to);
// The folder part of a path ("" for a bare name).
std::string_view folder_of(std::string_view path);
// The reference a file at referrer_path writes for the file at target_path.
std::string reference_between(std::string_view referrer_path, std::string_view target_path);

}  // namespace pagehaul
