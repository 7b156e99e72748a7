#pragma once
// Shared pieces of the fuzz targets: a scratch folder per process, a context
// whose data files live in it, and a hard stop when a property fails.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "control/context.h"

namespace pagehaul::fuzz {

// A folder of this process below $TMPDIR (or /tmp), made on first use.
const std::string& scratch_folder();

// A fresh context whose program and data folders lie in the scratch folder.
std::unique_ptr<Context> make_context();

// Writes bytes as the whole file.
void write_bytes(const std::string& path, std::string_view bytes);
std::string read_bytes(const std::string& path);

// Splits the input at its first zero byte: the part before and the part after.
struct Halves {
  std::string first;
  std::string second;
};
Halves split_input(const uint8_t* data, std::size_t size);

// Aborts with a message (libFuzzer then keeps the input as a crasher).
[[noreturn]] void fail(const char* what);
inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

}  // namespace pagehaul::fuzz
