// Feeds every file of the given folders, once each, to a fuzz target: the seeds
// and kept crashers replayed by ctest without libFuzzer. A folder that does not
// exist counts as empty (a target may have no crashers kept); no input at all
// fails, so that a wrong path never passes. A failed property aborts in the
// target, and the name printed last is the input that did it.
//   replay_TARGET FOLDER...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    for (fs::directory_iterator it(argv[i], error), end; !error && it != end; it.increment(error)) {
      if (it->is_regular_file()) inputs.push_back(it->path());
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs in the folders given\n");
    return 1;
  }
  // One order on every machine, so that a failure replays the same way.
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& input : inputs) {
    std::printf("%s\n", input.c_str());
    std::fflush(stdout);
    const std::string bytes = pagehaul::fuzz::read_bytes(input.string());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::error_code ignored;
  fs::remove_all(pagehaul::fuzz::scratch_folder(), ignored);
  std::printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
