// pagehaul-cli: the downloader without a window, on the same core and session
// controller as the desktop program.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli_options.h"
#include "cli_settings.h"
#include "console_session.h"
#include "context.h"
#include "control/program_paths.h"

int main(int argc, char** argv) {
  using namespace pagehaul;
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = cli::parse_options(args, error);
  if (!options) {
    std::cerr << "pagehaul-cli: " << error << "\n\n" << cli::kUsage;
    return 2;
  }
  if (options->mode == cli::Options::Mode::kHelp) {
    std::cout << cli::kUsage;
    return 0;
  }
  if (options->mode == cli::Options::Mode::kVersion) {
    std::cout << "pagehaul-cli " << PAGEHAUL_VERSION << " (蓝莓枝网页下载器3.4)\n";
    return 0;
  }

  ProgramPaths paths = init_program_paths();
  if (!options->data_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options->data_dir, ec);
    paths = make_program_paths(paths.program_folder, options->data_dir);
  }
  Context ctx(paths);

  switch (options->mode) {
    case cli::Options::Mode::kShowSettings:
      cli::print_settings(ctx, std::cout);
      return 0;
    case cli::Options::Mode::kSetSettings:
      if (!cli::set_settings(ctx, options->settings, error)) {
        std::cerr << "pagehaul-cli: " << error << "\n";
        return 2;
      }
      cli::print_settings(ctx, std::cout);
      return 0;
    default:
      return cli::run_session(ctx, *options);
  }
}
