// The site name rule and the names the save layout builds from addresses: the
// site folder name and the safe path component.
#include <string>

#include "engine/address_naming.h"
#include "engine/save_paths.h"
#include "fuzz_support.h"
#include "settings/program_paths.h"

using namespace pagehaul;

namespace {

// True for a name that can stand as one path component: empty, ".", "..", a slash and an embedded
// zero byte each fail. The zero byte counts because a C path call would stop at it.
bool is_safe_component(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // substr clamps at the end, so input shorter than 63 bytes, even empty, needs no size test.
  const std::string host = text.substr(0, 63);
  const std::string site = site_name_rule(host);
  fuzz::check(site.size() <= 63 + 1, "site name within the host's size");

  const std::string folder = make_site_folder_name(text);
  fuzz::check(folder != "" && folder != "." && folder != "..", "site folder is a real name");
  fuzz::check(folder.find('/') == std::string::npos, "site folder is one component");

  // Cuts at the first zero byte, or keeps everything when there is none. Input that starts with
  // one hands over an empty string, which must still come out as a usable name.
  const std::string safe = safe_component(text.substr(0, text.find('\0')));
  fuzz::check(is_safe_component(safe), "safe_component answers a safe name");
  const std::string safe_site = safe_component(site.substr(0, site.find('\0')));
  fuzz::check(is_safe_component(safe_site), "the site name made safe");
  return 0;
}
