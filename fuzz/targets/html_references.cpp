// The reference scanner on any page bytes: every span lies inside the page, the
// spans of one page never overlap, and a stylesheet's spans the same.
#include <string>

#include "engine/html_references.h"
#include "fuzz_support.h"

using namespace pagehaul;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  const HtmlReferences found = scan_html(page);
  std::size_t at = 0;
  for (const FoundReference& r : found.references) {
    fuzz::check(r.begin >= at && r.begin <= r.end && r.end <= page.size(), "spans in order, inside the page");
    at = r.end;
  }
  std::vector<FoundReference> css;
  scan_css(page, 0, css);
  at = 0;
  for (const FoundReference& r : css) {
    fuzz::check(r.begin >= at && r.begin <= r.end && r.end <= page.size(), "stylesheet spans in order");
    at = r.end;
  }
  return 0;
}
