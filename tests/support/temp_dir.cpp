/*
 * Gives a test its own folder below the system's temporary directory and removes it on
 * destruction. The helpers lay out a program's folders inside such a root and move file contents
 * as untranslated bytes.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace pagehaul::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = fs::temp_directory_path() / ("pagehaul-test-" + std::to_string(rd()));
    std::error_code ec;
    // False also when the name already exists, so a folder is never shared with another run; the
    // next round draws a new number.
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make read-only folders left by a test removable again.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Links are left out because permissions() follows them and would change a target outside this
    // folder.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The walk does not visit the root itself. Errors go to ec, as a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

ProgramPaths sandbox_paths(const fs::path& root) {
  fs::create_directories(root / "program");
  fs::create_directories(root / "data");
  return make_program_paths((root / "program").string(), (root / "data").string());
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that did not open yields no characters, hence "".
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string data_file(const std::string& name) {
  const fs::path file = fs::path(PAGEHAUL_TEST_DATA_DIR) / name;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw std::runtime_error("no test data file " + file.string());
  return read_file(file);
}

}  // namespace pagehaul::test
