#pragma once
// The program's folders and file paths as the desktop program forms them at
// start-up. Kept apart so that the core's own path forming can replace it.
#include <string>

#include "control/program_paths.h"

namespace pagehaul {

// program_folder: the folder of the running executable. The data folder is
// $XDG_DATA_HOME/suihe, else ~/.local/share/suihe, else the system temporary
// folder; it is created when missing.
ProgramPaths desktop_program_paths(const std::string& program_folder);

}  // namespace pagehaul
