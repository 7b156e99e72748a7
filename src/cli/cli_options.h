#pragma once
// Command-line options of pagehaul-cli.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pagehaul::cli {

struct Options {
  enum class Mode { kDownload, kBatch, kShowSettings, kSetSettings, kHelp, kVersion };
  Mode mode = Mode::kDownload;
  std::string address;       // kDownload
  std::string batch_file;    // kBatch
  int depth = 0;             // depth box index, 10 = unlimited
  std::array<bool, 6> kinds{true, true, true, true, true, true};
  std::string data_dir;      // empty = the standard data folder
  bool yes = false;
  std::vector<std::pair<std::string, std::string>> settings;  // --set KEY=VALUE, in order
};

inline constexpr char kUsage[] =
    "Usage: pagehaul-cli [options] ADDRESS\n"
    "       pagehaul-cli [options] --batch FILE\n"
    "       pagehaul-cli [--data-dir DIR] --settings\n"
    "       pagehaul-cli [--data-dir DIR] --set KEY=VALUE [--set KEY=VALUE ...]\n"
    "\n"
    "Downloads a web page with its pictures and other files, and follows its\n"
    "same-site links to the chosen depth.\n"
    "\n"
    "Options:\n"
    "  --depth N          link levels to follow: 0..9 or 'unlimited' (default 0)\n"
    "  --kinds LIST       comma list of pages,text,pictures,music,flash,video\n"
    "                     (default: all)\n"
    "  --batch FILE       download every address of FILE (one per line), links\n"
    "                     not followed\n"
    "  --data-dir DIR     data folder (default: $XDG_DATA_HOME/suihe)\n"
    "  --yes              answer Yes when asked to download an address again\n"
    "                     (otherwise asked on a terminal, else No)\n"
    "  --settings         print the stored settings\n"
    "  --set KEY=VALUE    change one stored setting; keys:\n"
    "                     save-root, save-mode (site|kind), threads (1..7),\n"
    "                     close (exit|tray), picture-min, picture-max (kb),\n"
    "                     audio-min, audio-max, video-min, video-max (mb;\n"
    "                     0..999, 0 = no limit), picture-name, text-name\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "\n"
    "Ctrl-C stops the download softly (the summary still follows); a second\n"
    "Ctrl-C ends at once.\n"
    "Exit status: 0 the session ended with its summary; 1 the address was refused\n"
    "or downloading it again was declined; 2 usage error.\n";

// Parses argv; on a usage error answers nullopt and sets error.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);

}  // namespace pagehaul::cli
