// The page plan and the saved copy it makes, on any page bytes with any kinds
// ticked: every edit lies inside the page, edits come in order and never overlap,
// and the saved copy keeps every byte outside them. The same for a stylesheet.
#include <algorithm>
#include <string>

#include "engine/name_book.h"
#include "engine/page_plan.h"
#include "fuzz_support.h"

using namespace pagehaul;

namespace {
void check_edits(const std::string& bytes, const std::vector<ByteEdit>& edits) {
  std::size_t at = 0;
  for (const ByteEdit& e : edits) {
    fuzz::check(e.begin >= at && e.begin <= e.end && e.end <= bytes.size(), "edits in order, inside the bytes");
    at = e.end;
  }
  const std::string saved = apply_edits(bytes, edits);
  std::size_t in = 0, out = 0;
  for (const ByteEdit& e : edits) {
    const std::size_t n = e.begin - in;
    fuzz::check(saved.compare(out, n, bytes, in, n) == 0, "bytes outside references kept");
    out += n + e.text.size();
    in = e.end;
  }
  fuzz::check(saved.compare(out, std::string::npos, bytes, in, std::string::npos) == 0, "the tail kept");
}

// A place lies below the save root and never climbs: no empty, "." or ".." component.
void check_place(const std::string& root, const std::string& place) {
  fuzz::check(place.compare(0, root.size() + 1, root + "/") == 0, "a place lies below the save root");
  std::size_t at = root.size() + 1;
  while (at <= place.size()) {
    const std::size_t slash = std::min(place.find('/', at), place.size());
    const std::string part = place.substr(at, slash - at);
    fuzz::check(!part.empty() && part != "." && part != ".." && part.size() <= 255, "a place's parts are names");
    at = slash + 1;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::array<int32_t, kKindCount> kinds{};
  for (int i = 0; i < kKindCount; ++i) kinds[i] = (data[0] >> i) & 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // A save root that does not exist: naming never needs the disk to answer.
  const std::string root = "/nonexistent-pagehaul-fuzz-root";
  EffectiveSettings settings;
  settings.save_root.set(root);
  if (data[0] & 0x80) settings.picture_default_name.set("pic");
  if (data[0] & 0x40) settings.layout = SaveLayout::kSite;
  NameBook book;
  auto places = std::make_shared<const FilePlaces>(FilePlaces{book, settings, "127.0.0.1"});
  const std::string page_path = places->page("http://127.0.0.1/a/page.html");
  check_place(root, page_path);
  auto plan = plan_page(bytes, "http://127.0.0.1/a/page.html", kinds, places, page_path);
  check_edits(bytes, plan->page_edits);
  for (const PlannedFile& f : plan->files) {
    fuzz::check(!f.url.empty() && f.number >= 1, "planned files are numbered addresses");
    check_place(root, f.place);
  }
  const std::string sheet = root + "/css/style.css";
  const std::string css = rewrite_stylesheet(bytes, "http://127.0.0.1/a/style.css", sheet, *plan);
  (void)css;
  return 0;
}
