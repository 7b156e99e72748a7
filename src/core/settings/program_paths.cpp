#include "settings/program_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace pagehaul {

namespace fs = std::filesystem;

namespace {

constexpr char kDataFolderName[] = "pagehaul";
// Versions up to 3.4.0 kept the data files here.
constexpr char kLegacyDataFolderName[] = "suihe";

// An empty HOME counts as unset, and the user database entry of the real user id is asked next.
// The result is empty when neither names a folder.
std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string system_temp_folder() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  return ec || temp.empty() ? std::string("/tmp") : temp.string();
}

std::string executable_path() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length has to come from its return value.
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

bool is_directory(const std::string& path) {
  struct stat st;
  // stat follows links, so a link that leads to a folder counts as a folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The download folder named in user-dirs.dirs, "" when none is named there.
std::string configured_download_folder(const std::string& home) {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const std::string config = (config_home && config_home[0] == '/') ? std::string(config_home) : home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOWNLOAD_DIR=";
  while (std::getline(in, line)) {
    // The first line with this key decides the answer, even if its value is then rejected. A
    // missing file yields no lines and so the empty result.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With home "/home/u", "$HOME/Data" becomes "/home/u/Data". "$HOME/" becomes "/home/u/", which
    // the next check treats as not configured.
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // A download folder equal to the home folder means "not configured".
    if (value.empty() || value[0] != '/' || value == home || value == home + "/") return {};
    return value;
  }
  return {};
}

}  // namespace

// "/usr/bin/x" gives "/usr/bin", "/x" gives "/", and a bare "x" gives ".".
std::string program_folder_of(std::string_view executable_path) {
  if (executable_path.empty()) return ".";
  const std::size_t slash = executable_path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(executable_path.substr(0, slash));
}

std::string choose_data_folder(const char* xdg_data_home, const char* home, const std::string& temp_folder) {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
  if (xdg_data_home && xdg_data_home[0] == '/') return std::string(xdg_data_home) + "/" + kDataFolderName;
  if (home && *home) return std::string(home) + "/.local/share/" + kDataFolderName;
  // Returning the temporary folder unchanged is the signal init_program_paths tests for when it
  // compares the result with temp.
  return temp_folder;
}

ProgramPaths make_program_paths(std::string program_folder, std::string data_folder) {
  ProgramPaths p;
  p.program_folder = std::move(program_folder);
  p.data_folder = std::move(data_folder);
  // Reads p.data_folder, not the parameter, which has been moved from by now.
  const auto in_data = [&](const char* name) { return p.data_folder + "/" + name; };
  p.help_file = p.program_folder + "/教程.chm";
  p.queue_file = in_data("urllist.txt");
  p.window_state_file = in_data("config.ini");
  p.settings_file = in_data("setting.kbv");
  p.history_file = in_data("history.ini");
  p.history_temp_file = in_data("history_temp.kbv");
  p.blocked_list_file = in_data("filter.kbv");
  p.allowed_list_file = in_data("allow.kbv");
  return p;
}

ProgramPaths init_program_paths() {
  std::string exe = executable_path();
  std::string program_folder;
  if (exe.empty()) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    program_folder = ec ? std::string("/") : cwd.string();
  } else {
    program_folder = program_folder_of(exe);
  }

  const std::string home = home_folder();
  const std::string temp = system_temp_folder();
  std::string data_folder = choose_data_folder(std::getenv("XDG_DATA_HOME"), home.c_str(), temp);
  bool private_folder = false;
  if (data_folder != temp) {
    // Must come before create_directories: migrate_data_folder does nothing once the new folder
    // exists, so the old data would stay behind.
    migrate_data_folder(legacy_data_folder(data_folder), data_folder);
    std::error_code ec;
    fs::create_directories(data_folder, ec);
    // The outcome is judged by whether a folder is there afterwards, not by the error code.
    private_folder = !is_directory(data_folder);
  } else {
    private_folder = true;
  }
  // The shared temporary folder itself would let any other user plant or read
  // the queue, the settings and the history: a folder of our own stands in.
  if (private_folder) data_folder = make_private_data_folder(temp);
  ProgramPaths paths = make_program_paths(std::move(program_folder), std::move(data_folder));
  paths.data_folder_private = private_folder;
  return paths;
}

std::string legacy_data_folder(const std::string& data_folder) {
  const fs::path path(data_folder);
  // The exact name is required, so a path ending in "/" has an empty last part and gives "" too.
  if (path.filename() != kDataFolderName) return {};
  return (path.parent_path() / kLegacyDataFolderName).string();
}

bool migrate_data_folder(const std::string& legacy_folder, const std::string& data_folder) {
  if (legacy_folder.empty() || data_folder.empty()) return false;
  std::error_code ec;
  // symlink_status looks at the entry itself, so even a link that leads nowhere counts as existing
  // and is left alone.
  if (fs::exists(fs::symlink_status(data_folder, ec))) return false;
  const fs::file_status old_status = fs::symlink_status(legacy_folder, ec);
  if (ec || !fs::is_directory(old_status)) return false;
  // rename needs the parent of the target to be there.
  fs::create_directories(fs::path(data_folder).parent_path(), ec);
  if (::rename(legacy_folder.c_str(), data_folder.c_str()) == 0) return true;
  // Another file system: the plain files are copied (the data folder holds no
  // folders of its own); a copy that fails half-way is removed again, so
  // that the next start tries once more from the untouched old folder.
  const std::string partial = data_folder + ".partial";
  // Clears what an interrupted earlier copy may have left; create_directory reports false for a
  // folder that already exists.
  fs::remove_all(partial, ec);
  if (!fs::create_directory(partial, ec)) return false;
  for (const fs::directory_entry& entry : fs::directory_iterator(legacy_folder, ec)) {
    // is_regular_file follows links, hence the separate link test.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    if (!fs::copy_file(entry.path(), fs::path(partial) / entry.path().filename(), ec)) {
      fs::remove_all(partial, ec);
      return false;
    }
  }
  // An old folder that cannot be opened gives an empty loop with ec set, which must not pass for a
  // finished copy. The partial folder lies beside the target, so this rename makes the copied
  // files appear there all at once.
  if (ec || ::rename(partial.c_str(), data_folder.c_str()) != 0) {
    fs::remove_all(partial, ec);
    return false;
  }
  return true;
}

std::string make_private_data_folder(const std::string& temp_folder) {
  std::string pattern = temp_folder + "/pagehaul-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name afterwards.
  if (!::mkdtemp(pattern.data())) return {};  // mkdtemp makes it 0700
  return pattern;
}

std::string default_save_root(const std::string&) {
  const std::string home = home_folder();
  if (home.empty()) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? std::string("/") : cwd.string();
  }
  std::string downloads = configured_download_folder(home);
  if (downloads.empty()) downloads = home + "/Downloads";
  while (downloads.size() > 1 && downloads.back() == '/') downloads.pop_back();
  // mkdir makes just the last level, with 0777 narrowed by the umask. Its result is not looked at,
  // so the path is returned even if no folder could be made.
  if (!is_directory(downloads)) ::mkdir(downloads.c_str(), 0777);
  return downloads;
}

}  // namespace pagehaul
