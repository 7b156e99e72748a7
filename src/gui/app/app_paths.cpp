/*
 * Chooses the user's data folder, creates it and forms the file paths inside it; only the help
 * file is looked for beside the executable.
 */
#include "app/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace pagehaul {

ProgramPaths desktop_program_paths(const std::string& program_folder) {
  QString data;
  const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  const QString home = QDir::homePath();
  // A relative XDG_DATA_HOME is passed over, since it would shift with the working directory. A
  // home that is "/" or does not exist falls through to the temporary folder.
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
    data = xdg + QStringLiteral("/suihe");
  else if (!home.isEmpty() && home != QDir::rootPath() && QDir(home).exists())
    data = home + QStringLiteral("/.local/share/suihe");
  else
    data = QDir::tempPath() + QStringLiteral("/suihe");
  // mkpath also makes missing parents, such as .local/share, and accepts a folder that is already
  // there.
  QDir().mkpath(data);

  const std::string folder = data.toStdString();
  auto in_data = [&folder](const char* name) { return folder + "/" + name; };
  ProgramPaths paths;
  paths.program_folder = program_folder;
  paths.data_folder = folder;
  paths.help_file = program_folder + "/教程.chm";
  paths.queue_file = in_data("urllist.txt");
  paths.window_state_file = in_data("config.ini");
  paths.settings_file = in_data("setting.kbv");
  paths.history_file = in_data("history.ini");
  paths.history_temp_file = in_data("history_temp.kbv");
  paths.blocked_list_file = in_data("filter.kbv");
  paths.allowed_list_file = in_data("allow.kbv");
  return paths;
}

}  // namespace pagehaul
