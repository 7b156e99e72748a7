#include "engine/saved_page_links.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/file_bytes.h"
#include "engine/html_references.h"
#include "engine/page_plan.h"
#include "engine/resource_class.h"
#include "engine/url_resolve.h"

namespace pagehaul {

namespace {

constexpr std::size_t kPageReadMax = kPageBodyMax * 2;

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    const std::size_t slash = path.find('/', i);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > i) out.push_back(path.substr(i, end - i));
    if (slash == std::string_view::npos) break;
    i = slash + 1;
  }
  return out;
}

std::string_view folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

std::string relative_path(std::string_view from_folder, std::string_view to) {
  const std::vector<std::string_view> from = components(from_folder);
  const std::vector<std::string_view> target = components(to);
  std::size_t common = 0;
  while (common < from.size() && common + 1 < target.size() && from[common] == target[common]) ++common;
  std::string out;
  for (std::size_t i = common; i < from.size(); ++i) out += "../";
  for (std::size_t i = common; i < target.size(); ++i) {
    out += target[i];
    if (i + 1 < target.size()) out += '/';
  }
  return out;
}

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
      if (ref.role != ReferenceRole::kAnchor) continue;
      const std::optional<std::string> resolved = resolve_url(base, ref.value);
      if (!resolved) continue;
      const auto target = file_of.find(without_fragment(*resolved));
      if (target == file_of.end()) continue;
      const std::string link =
          local_reference(relative_path(folder_of(page.path), target->second)) + std::string(fragment_of(*resolved));
      edits.push_back({ref.begin, ref.end, reference_text(link, ref.in_attribute)});
    }
    if (!edits.empty()) replace_file_bytes(page.path, apply_edits(bytes, edits));
  }
}

}  // namespace pagehaul
