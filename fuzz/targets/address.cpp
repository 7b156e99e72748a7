// The address normaliser, the page address split and the reference resolver in
// its three variants: an address and a reference (split at the first zero byte).
#include <string>

#include "engine/address_naming.h"
#include "fuzz_support.h"

using namespace pagehaul;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const auto halves = fuzz::split_input(data, size);
  const std::string& address = halves.first;
  const std::string& reference = halves.second;

  // Used when the address does not split, so that the reference is still tried against a
  // well-formed base and folder.
  std::string base = "http://127.0.0.1";
  std::string folder = "http://127.0.0.1/a/b/";
  if (auto split = split_page_address(address)) {
    fuzz::check(split->host.size() <= 63, "host at most 63 bytes");
    fuzz::check(split->base.size() <= 63, "base at most 63 bytes");
    fuzz::check(split->page_folder.size() <= 127, "page folder at most 127 bytes");
    base = split->base;
    folder = split->page_folder;
    (void)site_name_rule(split->host);
  }

  // normalise_address changes its argument in place; working on a copy keeps the reference for the
  // comparison after a refusal.
  std::string normalised = reference;
  if (normalise_address(normalised, base, folder)) {
    fuzz::check(!normalised.empty(), "a normalised address is not empty");
    fuzz::check(normalised.size() <= 1999, "a normalised address holds at most 1999 bytes");
  } else {
    fuzz::check(normalised == reference, "a refused address is left as it was");
  }
  // The result has no property to meet here, so these calls only show that resolving returns for
  // each variant. The address is passed as it came, even when it did not split.
  for (auto variant : {ResolveVariant::kJoinOnly, ResolveVariant::kHostWithPageScheme, ResolveVariant::kHostWithHttp})
    (void)resolve_reference(reference, variant, base, folder, address);

  for (char c : {'/', '\\', '.', '?'}) {
    const std::size_t last = last_byte_of(reference, c);
    const std::size_t first = first_byte_of(reference, c);
    // npos means that c was not found; any other result must be the index of a c. In a/b, the only
    // index accepted for the slash is 1.
    if (last != std::string::npos) fuzz::check(last < reference.size() && reference[last] == c, "last_byte_of");
    if (first != std::string::npos) fuzz::check(first < reference.size() && reference[first] == c, "first_byte_of");
  }
  return 0;
}
