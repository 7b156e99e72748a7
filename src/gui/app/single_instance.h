#pragma once
// One running copy per user: the first start listens on a local socket named from
// the window title; a later start connects, asks the first to come forward and
// ends. GUI thread only.
#include <QLocalServer>
#include <QObject>
#include <functional>

namespace pagehaul {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // The per-user name of the program's socket.
  static QString default_name();

  explicit SingleInstance(QString name, QObject* parent = nullptr);

  // True when another copy answers under the name; it has then been asked to
  // come forward and this copy should end.
  bool hand_over_to_running_copy();
  // Starts listening (a socket left behind by a crashed copy is cleared first).
  bool listen(std::function<void()> on_second_start);

 private:
  QString name_;
  QLocalServer server_;
  std::function<void()> on_second_start_;
};

}  // namespace pagehaul
