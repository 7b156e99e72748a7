/*
 * Finds what an earlier run left of a page or a file, so that the next request can be conditional.
 * Both page lookups strip the fragment to form a key, take a path from the file places and read
 * validators and body by that pair; they differ in how the path is obtained. The file lookup asks
 * the name book itself. Nothing is stored here: what persists is in the NameBook passed in.
 */
#include "engine/earlier_copy.h"

#include <utility>

#include "engine/address_naming.h"
#include "engine/file_places.h"
#include "engine/idn.h"
#include "engine/save_paths.h"
#include "engine/url_resolve.h"

namespace pagehaul {

std::string site_folder_name_of(const EffectiveSettings& settings, const std::string& address,
                                std::string_view site_name) {
  return settings.layout == SaveLayout::kSite ? host_folder_name(address) : host_to_utf8(site_name);
}

namespace {

// The validators and body kept for the page of key at earlier.path.
void read_earlier_page(NameBook& names, const std::string& key, bool with_body, EarlierPage& earlier) {
  // Without a path nothing can be looked up; the validators stay empty and the page is fetched
  // unconditionally.
  if (earlier.path.empty()) return;
  earlier.validators = names.validators(key, earlier.path);
  if (earlier.validators.empty()) return;
  // An unchanged page is planned from its kept body: without one it is fetched whole.
  KeptBody body;
  // The body is read even when with_body is false, because reading it is the test that it exists;
  // it is then simply dropped.
  if (!names.kept_body(key, earlier.path, body))
    earlier.validators = {};
  else if (with_body)
    earlier.body = std::move(body);
}

FilePlaces page_places(NameBook& names, const EffectiveSettings& settings, const std::string& address,
                       std::string_view site_name) {
  const std::string folder_name = site_folder_name_of(settings, address, site_name);
  return FilePlaces{names, settings, std::string(site_folder_for(settings, folder_name))};
}

}  // namespace

namespace {

// The earlier copy of the page at key, found at path ("" when it has none).
EarlierPage earlier_at(NameBook& names, const std::string& key, std::string path, bool with_body) {
  EarlierPage earlier;
  earlier.path = std::move(path);
  read_earlier_page(names, key, with_body, earlier);
  return earlier;
}

}  // namespace

EarlierPage earlier_page(NameBook& names, const EffectiveSettings& settings, const std::string& address,
                         std::string_view site_name, bool with_body) {
  const std::string key(without_fragment(address));
  return earlier_at(names, key, page_places(names, settings, address, site_name).page(key), with_body);
}

EarlierPage earlier_page_ahead(NameBook& names, const EffectiveSettings& settings, const std::string& address,
                               std::string_view site_name) {
  const std::string key(without_fragment(address));
  // Unlike page(), known_page() may answer an empty path, which ends the lookup with an empty
  // EarlierPage.
  return earlier_at(names, key, page_places(names, settings, address, site_name).known_page(key), true);
}

Validators earlier_file(NameBook& names, const EffectiveSettings& settings, const std::string& page_address,
                        std::string_view site_name, const std::string& url, std::string& path) {
  const FilePlaces places = page_places(names, settings, page_address, site_name);
  // In the site layout a file is looked up under its own host, which may differ from the page's;
  // otherwise under the kinds folder of the page's site.
  const std::string folder = settings.layout == SaveLayout::kSite ? places.host_folder(url) : places.kinds_folder();
  path = names.known_place(folder, url);
  // path is overwritten in either case, and can be set while the validators come back empty, so
  // callers test the two separately.
  if (path.empty()) return {};
  return names.validators(url, path);
}

}  // namespace pagehaul
