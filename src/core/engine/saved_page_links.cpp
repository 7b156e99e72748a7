#include "engine/saved_page_links.h"

#include <sys/stat.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/address_key.h"
#include "base/file_bytes.h"
#include "base/key_table.h"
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

RelinkCount relink_saved_pages(EngineState& state) {
  RelinkCount count;
  SavedPageList pages = [&state] {
    std::lock_guard lock(state.saved_pages_lock);
    return state.saved_pages.take();
  }();
  // Which file each address of a page saved in this session is: the first page
  // that answers to it. The paths lie one after the other in one text.
  struct PathRef {
    uint32_t at = 0;
    uint32_t size = 0;
  };
  std::string paths;
  KeyTable<AddressKey, PathRef> file_of;
  pages.for_each([&](const SavedPage& page) {
    const PathRef ref{static_cast<uint32_t>(paths.size()), static_cast<uint32_t>(page.path.size())};
    if (paths.size() + page.path.size() > UINT32_MAX) return;
    paths.append(page.path);
    for (const std::string* address : {&page.final_address, &page.address})
      if (auto [value, fresh] = file_of.insert(AddressKey::of(*address)); fresh) *value = ref;
  });
  pages.for_each([&](const SavedPage& page) {
    std::string bytes;
    if (!read_file_bytes(page.path, bytes, kPageReadMax)) return;
    ++count.pages_read;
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
      const PathRef* target = file_of.find(AddressKey::of(address));
      const std::string earlier = target ? std::string() : saved_before(state, page.path, address);
      if (!target && earlier.empty()) continue;
      const std::string_view file = target ? std::string_view(paths).substr(target->at, target->size) : earlier;
      const std::string link =
          local_reference(relative_path(folder_of(page.path), file)) + std::string(fragment_of(*resolved));
      std::string text = reference_text(link, ref.in_attribute);
      // A link the page was saved with already (to a page saved before it)
      // stays as it is: a page whose links are all right is not written again.
      if (std::string_view(bytes).substr(ref.begin, ref.end - ref.begin) == text) continue;
      edits.push_back({ref.begin, ref.end, std::move(text)});
    }
    if (!edits.empty() && replace_file_bytes(page.path, apply_edits(bytes, edits))) ++count.pages_rewritten;
  });
  return count;
}

}  // namespace pagehaul
