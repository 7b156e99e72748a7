#pragma once
// One running copy per user: the first start listens on a local socket named from
// the window title; a later start connects, asks the first to come forward (and
// to download the addresses it was started with) and ends. GUI thread only.
#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <functional>

namespace pagehaul {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // The per-user name of the program's socket.
  static QString default_name();

  explicit SingleInstance(QString name, QObject* parent = nullptr);

  // True when another copy answers under the name; it has then been asked to
  // come forward, with the addresses, and this copy should end.
  bool hand_over_to_running_copy(const QStringList& addresses = {});
  // Starts listening (a socket left behind by a crashed copy is cleared first).
  // on_second_start gets the addresses a later start was given.
  bool listen(std::function<void(const QStringList& addresses)> on_second_start);

  // The addresses among a start's arguments (the program's own name left
  // out): what is not an option, as `pagehaul URL` and the .desktop file's
  // %U pass them.
  static QStringList addresses_of(const QStringList& arguments);

 private:
  QString name_;
  QLocalServer server_;
  std::function<void(const QStringList&)> on_second_start_;
};

}  // namespace pagehaul
