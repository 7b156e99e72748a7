#pragma once
// Where the program keeps its own files.
#include <string>
#include <string_view>

namespace pagehaul {

struct ProgramPaths {
  std::string program_folder;     // folder of the running executable
  std::string data_folder;        // $XDG_DATA_HOME/pagehaul, else ~/.local/share/pagehaul
  std::string help_file;          // 教程.chm beside the executable
  std::string queue_file;         // urllist.txt
  std::string window_state_file;  // config.ini
  std::string settings_file;      // setting.kbv
  std::string history_file;       // history.ini
  std::string history_temp_file;  // history_temp.kbv
  std::string blocked_list_file;  // filter.kbv
  std::string allowed_list_file;  // allow.kbv
  // The data folder could not be made (or no home was found): a private folder
  // of this run (0700, in the temporary folder) stands in, and nothing is kept
  // for the next run. Empty data_folder: not even that could be made.
  bool data_folder_private = false;
};

// Program folder of the running executable, data folder from the environment
// (created with its parents when missing; never the shared temporary folder
// itself, see data_folder_private) and the eight file paths. Called once on
// the UI thread before any data file is read.
ProgramPaths init_program_paths();

// The parts of init_program_paths, for callers that know their folders.
// Folder of an executable path: everything before its last "/" ("/" for a
// program in the root folder); "." for an empty path.
std::string program_folder_of(std::string_view executable_path);
// $XDG_DATA_HOME/pagehaul when that variable holds an absolute path, else
// home/.local/share/pagehaul, else temp_folder itself. Null or empty values
// count as unset. Nothing is created here.
std::string choose_data_folder(const char* xdg_data_home, const char* home, const std::string& temp_folder);
// The folder earlier versions kept their data in, beside the data folder:
// .../suihe for .../pagehaul; "" when data_folder is not named pagehaul.
std::string legacy_data_folder(const std::string& data_folder);
// Moves an earlier version's data folder to the new place, once: only while
// the new folder does not exist yet and the old one is a real folder (not a
// link). Renamed when both lie on one file system, otherwise its files are
// copied and the old folder is left as it was. True when the data moved.
bool migrate_data_folder(const std::string& legacy_folder, const std::string& data_folder);
// A fresh folder only this user may enter, in the temporary folder; "" when none
// can be made.
std::string make_private_data_folder(const std::string& temp_folder);
// The eight file paths inside the two folders.
ProgramPaths make_program_paths(std::string program_folder, std::string data_folder);

// The save root used when the settings name none: the user's download folder
// (XDG_DOWNLOAD_DIR of user-dirs.dirs, else ~/Downloads, made when missing),
// where the user looks for downloads. Never the program folder, even when it
// is writable: an installed program's folder is the system's. Without any
// home folder, the current folder (what the command line has always used).
std::string default_save_root(const std::string& program_folder);

}  // namespace pagehaul
