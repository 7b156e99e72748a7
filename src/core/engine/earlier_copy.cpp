#include "engine/earlier_copy.h"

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

EarlierPage earlier_page(NameBook& names, const EffectiveSettings& settings, const std::string& address,
                         std::string_view site_name, bool with_body) {
  EarlierPage earlier;
  const std::string folder_name = site_folder_name_of(settings, address, site_name);
  const FilePlaces places{names, settings, std::string(site_folder_for(settings, folder_name))};
  const std::string key(without_fragment(address));
  earlier.path = places.page(key);
  earlier.validators = names.validators(key, earlier.path);
  if (earlier.validators.empty()) return earlier;
  // An unchanged page is planned from its kept body: without one it is fetched whole.
  KeptBody body;
  if (!names.kept_body(key, earlier.path, body))
    earlier.validators = {};
  else if (with_body)
    earlier.body = std::move(body);
  return earlier;
}

Validators earlier_file(NameBook& names, const EffectiveSettings& settings, const std::string& page_address,
                        std::string_view site_name, const std::string& url, std::string& path) {
  const std::string folder_name = site_folder_name_of(settings, page_address, site_name);
  const FilePlaces places{names, settings, std::string(site_folder_for(settings, folder_name))};
  const std::string folder = settings.layout == SaveLayout::kSite ? places.host_folder(url) : places.kinds_folder();
  path = names.known_place(folder, url);
  if (path.empty()) return {};
  return names.validators(url, path);
}

}  // namespace pagehaul
