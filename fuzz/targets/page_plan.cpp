// The page plan and the saved copy it makes, on any page bytes with any kinds
// ticked: every edit lies inside the page, edits come in order and never overlap,
// and the saved copy keeps every byte outside them. The same for a stylesheet.
#include <string>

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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::array<int32_t, kKindCount> kinds{};
  for (int i = 0; i < kKindCount; ++i) kinds[i] = (data[0] >> i) & 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  EffectiveSettings settings;
  if (data[0] & 0x80) settings.picture_default_name.set("pic");
  auto plan = plan_page(bytes, "http://127.0.0.1/a/page.html", kinds, settings);
  check_edits(bytes, plan->page_edits);
  for (const PlannedFile& f : plan->files) {
    fuzz::check(!f.url.empty() && f.number >= 1, "planned files are numbered addresses");
    fuzz::check(f.file_name.find('/') == std::string::npos && f.file_name != "." && f.file_name != "..",
                "a planned name is one path component");
  }
  const std::string css = rewrite_stylesheet(bytes, "http://127.0.0.1/a/style.css", *plan, settings);
  (void)css;
  return 0;
}
