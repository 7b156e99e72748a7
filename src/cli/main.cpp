// pagehaul-cli: the downloader without a window, on the same core and session
// controller as the desktop program.
#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli_options.h"
#include "cli_search.h"
#include "cli_settings.h"
#include "console_session.h"
#include "control/context.h"
#include "settings/program_paths.h"
#include "settings/settings_store.h"

namespace {

// The signals that stop a session softly. A SIGINT ignored by whoever started
// us (a background job of a script) stays ignored; SIGTERM still stops.
sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  struct sigaction current {};
  if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

}  // namespace

static int run(int argc, char** argv) {
  using namespace pagehaul;
  // Before any thread exists (the window port's timer thread, the engine's):
  // every thread inherits the mask, so the signals wait for our sigwait.
  const sigset_t stop_signals = block_stop_signals();
  // A file-size limit (ulimit -f) then fails the write that meets it, which the
  // engine reports, instead of killing the program mid-file.
  signal(SIGXFSZ, SIG_IGN);
  // A reader that went away (pagehaul-cli URL | head -1) must not end the
  // download: the lines it would have read are dropped, the files still saved.
  signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = cli::parse_options(args, error);
  if (!options) {
    std::cerr << "pagehaul-cli: " << error << "\n\n" << cli::kUsage;
    return cli::kExitUsage;
  }
  if (options->mode == cli::Options::Mode::kHelp) {
    std::cout << cli::kUsage;
    return cli::kExitAllSaved;
  }
  if (options->mode == cli::Options::Mode::kVersion) {
    std::cout << "pagehaul-cli " << PAGEHAUL_VERSION << " (蓝莓枝网页下载器3.4)\n";
    return cli::kExitAllSaved;
  }

  ProgramPaths paths = init_program_paths();
  if (!options->data_dir.empty()) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(options->data_dir, ec);
    std::error_code type_ec;
    if (!fs::is_directory(options->data_dir, type_ec)) {
      if (!ec) ec = type_ec;
      std::cerr << "pagehaul-cli: cannot create the data folder " << options->data_dir
                << (ec ? ": " + ec.message() : std::string()) << "\n";
      return cli::kExitRefused;
    }
    paths = make_program_paths(paths.program_folder, fs::absolute(options->data_dir, ec).string());
  } else if (paths.data_folder.empty()) {
    std::cerr << "pagehaul-cli: no data folder can be made (give one with --data-dir)\n";
    return cli::kExitRefused;
  } else if (paths.data_folder_private) {
    std::cerr << "pagehaul-cli: warning: the data folder cannot be made; settings, history and queue of this run "
                 "live in "
              << paths.data_folder << " and are not kept\n";
  }
  Context ctx(paths);
  if (options->classic_timing) ctx.timing_override = TimingMode::kClassic;
  if (load_settings(ctx) == SettingsLoad::kDamaged)
    std::cerr << "pagehaul-cli: warning: " << ctx.paths.settings_file << " is damaged; the default settings are used\n";

  switch (options->mode) {
    case cli::Options::Mode::kShowSettings:
      cli::print_settings(ctx, std::cout);
      return cli::kExitAllSaved;
    case cli::Options::Mode::kSetSettings:
      if (!cli::set_settings(ctx, options->settings, error)) {
        std::cerr << "pagehaul-cli: " << error << "\n";
        return cli::kExitUsage;
      }
      cli::print_settings(ctx, std::cout);
      return cli::kExitAllSaved;
    case cli::Options::Mode::kSearch:
      return cli::run_search(ctx, *options);
    case cli::Options::Mode::kReindex:
      return cli::run_reindex(ctx, *options);
    default:
      return cli::run_session(ctx, *options, stop_signals);
  }
}

int main(int argc, char** argv) {
  // A folder the program cannot use (a parent it may not read, a file where a
  // folder should be) is reported in one line, never as an abort.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "pagehaul-cli: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "pagehaul-cli: unexpected error\n";
  }
  return pagehaul::cli::kExitRefused;
}
