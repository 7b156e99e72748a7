#include "engine/saved_page_links.h"

#include <sys/stat.h>

#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/file_bytes.h"
#include "engine/html_references.h"
#include "engine/name_book.h"
#include "engine/page_plan.h"
#include "engine/resource_class.h"
#include "engine/url_resolve.h"

namespace pagehaul {

namespace {

constexpr std::size_t kPageReadMax = kPageBodyMax * 2;

// The file an earlier session into the same folder saved for address (its
// name book knows it), when it is still there; "" otherwise.
std::string saved_before(EngineState& state, const std::string& referrer, std::string_view address) {
  const EffectiveSettings& settings = state.settings;
  const FilePlaces places{state.names, settings, {}};
  // In the kinds layout a site's pages lie in one folder, the referrer's.
  const std::string folder =
      settings.layout == SaveLayout::kSite ? places.host_folder(address) : std::string(folder_of(referrer));
  std::string path = state.names.known_place(folder, address);
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return path;
}

}  // namespace

void relink_saved_pages(EngineState& state) {
  std::vector<SavedPage> pages;
  {
    std::lock_guard lock(state.saved_pages_lock);
    pages.swap(state.saved_pages);
  }
  std::unordered_map<std::string_view, std::string_view> file_of;
  for (const SavedPage& page : pages) {
    file_of.emplace(page.final_address, page.path);
    file_of.emplace(page.address, page.path);
  }
  for (const SavedPage& page : pages) {
    std::string bytes;
    if (!read_file_bytes(page.path, bytes, kPageReadMax)) continue;
    const HtmlReferences found = scan_html(bytes);
    std::string base = page.final_address;
    if (!found.base_href.empty())
      if (auto b = resolve_url(page.final_address, found.base_href)) base = *b;
    std::vector<ByteEdit> edits;
    for (const FoundReference& ref : found.references) {
      if (ref.role != ReferenceRole::kAnchor && ref.role != ReferenceRole::kNavigate) continue;
      const std::optional<std::string> resolved = resolve_url(base, ref.value);
      if (!resolved) continue;
      const std::string_view address = without_fragment(*resolved);
      const auto target = file_of.find(address);
      const std::string earlier = target == file_of.end() ? saved_before(state, page.path, address) : std::string();
      if (target == file_of.end() && earlier.empty()) continue;
      const std::string_view file = target != file_of.end() ? target->second : std::string_view(earlier);
      const std::string link =
          local_reference(relative_path(folder_of(page.path), file)) + std::string(fragment_of(*resolved));
      edits.push_back({ref.begin, ref.end, reference_text(link, ref.in_attribute)});
    }
    if (!edits.empty()) replace_file_bytes(page.path, apply_edits(bytes, edits));
  }
}

}  // namespace pagehaul
