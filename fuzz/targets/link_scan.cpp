// The link thread's search: every reference it would hand to a worker, on any
// page bytes, with the search list of every kind ticked.
#include <cstring>
#include <string>

#include "engine/kinds.h"
#include "engine/link_thread.h"
#include "fuzz_support.h"

using namespace pagehaul;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the kinds ticked.
  std::array<int32_t, 6> kinds{};
  for (int i = 0; i < 6; ++i) kinds[i] = (data[0] >> i) & 1;
  const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string search = build_search_list(kinds);
  int taken = 0;
  (void)scan_references(page.c_str(), search, "http://127.0.0.1", "http://127.0.0.1/a/",
                        [&](std::string address, int16_t number) {
                          fuzz::check(!address.empty(), "a handed-out address is not empty");
                          fuzz::check(number >= 1, "numbers start at 1");
                          ++taken;
                          return true;
                        });
  fuzz::check(taken <= static_cast<int>(std::strlen(page.c_str())), "at most one reference per byte");
  return 0;
}
