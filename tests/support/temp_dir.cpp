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
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

ProgramPaths sandbox_paths(const fs::path& root) {
  ProgramPaths p;
  p.program_folder = (root / "program").string();
  p.data_folder = (root / "data").string();
  fs::create_directories(p.program_folder);
  fs::create_directories(p.data_folder);
  const auto data = [&](const char* name) { return (fs::path(p.data_folder) / name).string(); };
  p.help_file = (fs::path(p.program_folder) / "教程.chm").string();
  p.queue_file = data("urllist.txt");
  p.window_state_file = data("config.ini");
  p.settings_file = data("setting.kbv");
  p.history_file = data("history.ini");
  p.history_temp_file = data("history_temp.kbv");
  p.blocked_list_file = data("filter.kbv");
  p.allowed_list_file = data("allow.kbv");
  return p;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace pagehaul::test
