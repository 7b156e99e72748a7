/*
 * Reads the argument list once from left to right into an Options, then tests the combinations
 * that can be judged only when the whole line is known. Each argument is tried against the
 * program's own options first, then offered to parse_network_option, and what is left is either an
 * unknown option or the address. Values are fetched by moving the shared index i. A failure sets
 * error and answers nullopt, so a half-filled Options never gets out.
 */
#include "cli_options.h"

#include <sstream>

#include "settings/save_layout.h"

namespace pagehaul::cli {

namespace {

// The position of a name is its slot in Options::kinds: "pictures" is entry 2 and switches
// kinds[2]. Reordering one without the other would tick the wrong kinds.
constexpr const char* kKindNames[] = {"pages", "text", "pictures", "music", "flash", "video"};

// Answers an index of the depth box: a digit stands for itself and unlimited is 10. The text "10"
// is refused, being two characters long, and depth is left alone on failure.
bool parse_depth(const std::string& text, int& depth) {
  if (text == "unlimited" || text == "不限") {
    depth = 10;
    return true;
  }
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') {
    depth = text[0] - '0';
    return true;
  }
  return false;
}

// Clears all kinds first, so the list replaces the default instead of adding to it: "pages,music"
// leaves just slots 0 and 3 on. An empty item as in "pages,,text" is an unknown kind, but a comma
// at the very end passes because getline finds nothing after it. An empty list has no items and is
// refused.
bool parse_kinds(const std::string& text, std::array<bool, 6>& kinds, std::string& error) {
  kinds.fill(false);
  std::stringstream list(text);
  std::string name;
  bool any = false;
  while (std::getline(list, name, ',')) {
    bool known = false;
    for (int i = 0; i < 6; ++i)
      if (name == kKindNames[i]) kinds[i] = known = true;
    if (!known) {
      error = "unknown kind '" + name + "' (choose from pages,text,pictures,music,flash,video)";
      return false;
    }
    any = true;
  }
  if (!any) error = "--kinds needs at least one kind";
  return any;
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
  Options options;
  bool have_mode_option = false;
  bool depth_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Answers a pointer into args and moves i onto the value, so the loop's own increment steps
    // past it. Null means the list ended; an empty string is a real value and is left to the
    // option to judge.
    auto value = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size()) {
        error = std::string(name) + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    // Returns at once, so later arguments are not read and the combination checks are skipped. A
    // bad option standing before --help is still reported.
    if (arg == "-h" || arg == "--help") {
      options.mode = Options::Mode::kHelp;
      return options;
    }
    if (arg == "--version") {
      options.mode = Options::Mode::kVersion;
      return options;
    }
    if (arg == "--depth") {
      const std::string* v = value("--depth");
      if (!v) return std::nullopt;
      if (!parse_depth(*v, options.depth)) {
        error = "--depth takes 0..9 or 'unlimited', not '" + *v + "'";
        return std::nullopt;
      }
      // Remembered separately because "--depth 0" leaves the same number as no --depth at all.
      depth_given = true;
    } else if (arg == "--kinds") {
      const std::string* v = value("--kinds");
      if (!v || !parse_kinds(*v, options.kinds, error)) return std::nullopt;
    } else if (arg == "--data-dir") {
      const std::string* v = value("--data-dir");
      if (!v) return std::nullopt;
      if (v->empty()) {
        error = "--data-dir needs a folder";
        return std::nullopt;
      }
      options.data_dir = *v;
    } else if (arg == "-P" || arg == "--directory-prefix" || arg.rfind("--directory-prefix=", 0) == 0) {
      std::string folder;
      // "--directory-prefix" is 18 characters long, so a joined value has its "=" at index 18 and
      // begins at 19. "-P" is too short to get here and takes the next argument.
      if (arg.size() > 18 && arg[18] == '=') {
        folder = arg.substr(19);
      } else {
        const std::string* v = value(arg.c_str());
        if (!v) return std::nullopt;
        folder = *v;
      }
      if (folder.empty()) {
        error = arg.substr(0, arg.find('=')) + " needs a folder";
        return std::nullopt;
      }
      options.directory_prefix = folder;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "-v" || arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--classic-timing") {
      options.classic_timing = true;
    } else if (arg == "--layout" || arg.rfind("--layout=", 0) == 0) {
      const std::string* v = arg == "--layout" ? value("--layout") : nullptr;
      if (arg == "--layout" && !v) return std::nullopt;
      // sizeof counts the terminating zero, hence the minus one: nine characters are cut and
      // "--layout=site" leaves "site".
      const std::string text = v ? *v : arg.substr(sizeof "--layout=" - 1);
      options.layout = parse_save_layout(text);
      if (!options.layout) {
        error = "--layout takes 'kinds' or 'site', not '" + text + "'";
        return std::nullopt;
      }
    } else if (arg == "--resume") {
      // Each mode option overwrites the mode, so the last one given decides; have_mode_option
      // stays set for the checks after the loop.
      options.mode = Options::Mode::kResume;
      have_mode_option = true;
    } else if (arg == "--yes" || arg == "-y" || arg == "--update" || arg == "-N") {
      // Yes to "download again" is an update of the earlier copy in place.
      options.yes = true;
    } else if (arg == "-c" || arg == "--continue") {
      // A file continued is the copy of an earlier run brought up to its end.
      options.single_file = true;
      options.yes = true;
    } else if (arg == "--batch") {
      const std::string* v = value("--batch");
      if (!v) return std::nullopt;
      options.batch_file = *v;
      options.mode = Options::Mode::kBatch;
      have_mode_option = true;
    } else if (arg == "--settings") {
      options.mode = Options::Mode::kShowSettings;
      have_mode_option = true;
    } else if (arg == "--set") {
      const std::string* v = value("--set");
      if (!v) return std::nullopt;
      // Splits at the first "=", so a value may hold more of them: "text-name=a=b" gives the key
      // "text-name" and the value "a=b". The value may be empty, the key may not.
      const std::size_t eq = v->find('=');
      if (eq == std::string::npos || eq == 0) {
        error = "--set takes KEY=VALUE, not '" + *v + "'";
        return std::nullopt;
      }
      options.settings.emplace_back(v->substr(0, eq), v->substr(eq + 1));
      options.mode = Options::Mode::kSetSettings;
      have_mode_option = true;
    } else if (arg == "--search") {
      const std::string* v = value("--search");
      if (!v) return std::nullopt;
      options.query = *v;
      options.mode = Options::Mode::kSearch;
      have_mode_option = true;
    } else if (arg == "--reindex") {
      options.mode = Options::Mode::kReindex;
      have_mode_option = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (const Taken taken = parse_network_option(args, i, options.network, error); taken != Taken::kNotMine) {
      // error already holds the reason. This branch has to stand before the next one, which
      // refuses any other word with a leading dash.
      if (taken == Taken::kError) return std::nullopt;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    } else {
      // A lone "-" and an empty argument also arrive here. An empty one leaves address empty, so a
      // download is then refused as having none.
      if (!options.address.empty()) {
        error = "give one address only";
        return std::nullopt;
      }
      options.address = arg;
    }
  }
  // Checked after the loop, so the order in which the options were typed makes no difference.
  if (have_mode_option && !options.address.empty()) {
    error = "an address cannot be combined with --batch, --resume, --settings, --set, --search or --reindex";
    return std::nullopt;
  }
  // A list run fetches each listed address without following its links: a
  // depth would be silently ignored there, so the pair is refused.
  if (depth_given && options.mode == Options::Mode::kBatch) {
    error = "--depth cannot be combined with --batch: listed addresses are fetched without following their links";
    return std::nullopt;
  }
  // Even "--depth 0" is refused here, and have_mode_option covers --settings, --set, --search and
  // --reindex as well.
  if (options.single_file && (have_mode_option || depth_given)) {
    error = "-c takes one address, without --depth, --batch or --resume: it continues a single file";
    return std::nullopt;
  }
  // password is an optional, so an empty password given on the command line also conflicts.
  if (options.network.ask_password && options.network.password) {
    error = "--password and --ask-password exclude each other";
    return std::nullopt;
  }
  if (options.quiet && options.verbose) {
    error = "-q and -v exclude each other";
    return std::nullopt;
  }
  if (options.json && options.mode != Options::Mode::kSearch) {
    error = "--json goes with --search";
    return std::nullopt;
  }
  // Comes last, so a more specific complaint about the same line wins over this one.
  if (options.mode == Options::Mode::kDownload && options.address.empty()) {
    error = "no address given";
    return std::nullopt;
  }
  return options;
}

}  // namespace pagehaul::cli
