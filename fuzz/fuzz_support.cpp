/*
 * Helpers the fuzz targets share: an input is cut in two, its parts go to disk below one scratch
 * folder, and a broken property ends the process in fail. The folder is made once per process, so
 * every context made here uses the same program and data folders.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace pagehaul::fuzz {

namespace fs = std::filesystem;

const std::string& scratch_folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pagehaul-fuzz-XXXXXX";
    // mkdtemp fills in the six X in place, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) fail("cannot make a scratch folder");
    return pattern;
  }();
  return folder;
}

std::unique_ptr<Context> make_context() {
  const fs::path root = scratch_folder();
  fs::create_directories(root / "program");
  fs::create_directories(root / "data");
  auto ctx = std::make_unique<Context>(make_program_paths((root / "program").string(), (root / "data").string()));
  return ctx;
}

void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Halves split_input(const uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(bytes, 0, size);
  if (!zero) return {std::string(bytes, size), {}};
  const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
  // The zero byte goes to neither half, and later ones stay in the second: for a, b, 0, c, 0, at
  // is 2 and the second half is the last 2 bytes.
  return {std::string(bytes, at), std::string(bytes + at + 1, size - at - 1)};
}

void fail(const char* what) {
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace pagehaul::fuzz
