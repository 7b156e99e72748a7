/*
 * Finds the tutorial page by trying the installed location first, then the build folder.
 */
#include "help/tutorial.h"

#include <QDir>
#include <QFileInfo>

namespace pagehaul {

QString find_tutorial(const QString& program_folder) {
  const QDir folder(program_folder);
  const QString name = QString::fromUtf8(kTutorialFile);
  for (const QString& candidate : {folder.filePath(QStringLiteral("../share/pagehaul/tutorial/") + name),
                                   folder.filePath(QStringLiteral("tutorial/") + name)}) {
    // From /usr/bin the first candidate cleans up to /usr/share/pagehaul/tutorial; a folder of
    // that name fails isFile().
    const QFileInfo info(QDir::cleanPath(candidate));
    if (info.isFile()) return info.canonicalFilePath();
  }
  return QString();
}

}  // namespace pagehaul
