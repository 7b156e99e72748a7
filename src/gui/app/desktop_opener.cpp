#include "app/desktop_opener.h"

#include <QProcess>
#include <QStandardPaths>

namespace pagehaul {

DesktopOpener::DesktopOpener(QString program, QObject* parent) : QObject(parent), program_(std::move(program)) {}

QString DesktopOpener::no_handler_text(const QUrl& url) {
  const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString();
  return QString::fromUtf8(kNoHandler).arg(target);
}

void DesktopOpener::open(const QUrl& url) {
  const QString program = QStandardPaths::findExecutable(program_);
  if (program.isEmpty()) {
    Q_EMIT failed(url);
    return;
  }
  // The opener may run for as long as the program it started (a generic
  // desktop's browser); it is left to end by itself, and only its failure counts.
  auto* process = new QProcess(this);
  process->setProgram(program);
  process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  connect(process, &QProcess::errorOccurred, this, [this, process, url](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    Q_EMIT failed(url);
    process->deleteLater();
  });
  connect(process, &QProcess::finished, this, [this, process, url](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) Q_EMIT failed(url);
    process->deleteLater();
  });
  process->start();
}

}  // namespace pagehaul
