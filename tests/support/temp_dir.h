#pragma once
// A fresh temporary folder per test, removed with everything in it afterwards.
#include <filesystem>
#include <string>

#include "settings/program_paths.h"

namespace pagehaul::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Program paths with the program folder and the data folder inside root
// ("program" and "data", both created).
ProgramPaths sandbox_paths(const std::filesystem::path& root);

// Whole file as bytes ("" when missing); writes bytes exactly.
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& bytes);

// A fixture under tests/data (name relative to it) as bytes; throws when it is
// missing, so that a moved fixture never reads as an empty file.
std::string data_file(const std::string& name);

}  // namespace pagehaul::test
