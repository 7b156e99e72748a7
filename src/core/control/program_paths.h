#pragma once
// Where the program keeps its own files.
#include <string>

namespace pagehaul {

struct ProgramPaths {
  std::string program_folder;  // folder of the running executable
  std::string data_folder;     // $XDG_DATA_HOME/suihe, else ~/.local/share/suihe
  std::string help_file;       // 教程.chm beside the executable
  std::string queue_file;      // urllist.txt
  std::string window_state_file;  // config.ini
  std::string settings_file;   // setting.kbv
  std::string history_file;    // history.ini
  std::string history_temp_file;  // history_temp.kbv
  std::string blocked_list_file;  // filter.kbv
  std::string allowed_list_file;  // allow.kbv
};

}  // namespace pagehaul
