#pragma once
// What an earlier run left of a page or a file in the copy: where it lies, the
// ETag and Last-Modified it came with (what a conditional request asks with)
// and, for a page, its body as received. The page thread and the lanes
// fetching ahead both use it, so that either asks the server only whether a
// saved file changed. Any thread.
#include <string>
#include <string_view>

#include "engine/crawl_state.h"
#include "engine/name_book.h"

namespace pagehaul {

// The folder a page's records (and, in the kinds layout, its files) go to:
// its host folder in the site's own layout, else the site's folder.
std::string site_folder_name_of(const EffectiveSettings& settings, const std::string& address,
                                std::string_view site_name);

struct EarlierPage {
  std::string path;       // where the page is (or would be) saved
  Validators validators;  // empty: the page is fetched without a condition
  KeptBody body;          // its body as received (only when asked for)
};

// The page of address as an earlier run saved it under the site site_name,
// named as the page thread names it. Its validators only when its body is kept
// (an unchanged page is planned from that body); the body itself with_body.
EarlierPage earlier_page(NameBook& names, const EffectiveSettings& settings, const std::string& address,
                         std::string_view site_name, bool with_body);
// The same for a page fetched ahead of its turn, with its body: a page that
// has no place yet is not given one here (path stays empty), so that pages are
// named in the order the page thread takes them, not in the order the lanes
// happen to reach them (two pages whose names meet would swap names from one
// run to the next).
EarlierPage earlier_page_ahead(NameBook& names, const EffectiveSettings& settings, const std::string& address,
                               std::string_view site_name);

// The file of url that an earlier run saved for the page page_address (site
// site_name) and what it came with; empty validators when none is known or the
// file is gone. path is where it lies.
Validators earlier_file(NameBook& names, const EffectiveSettings& settings, const std::string& page_address,
                        std::string_view site_name, const std::string& url, std::string& path);

inline bool same_validators(const Validators& a, const Validators& b) {
  return a.etag == b.etag && a.last_modified == b.last_modified;
}

}  // namespace pagehaul
