#pragma once
// The desktop's own notifications (org.freedesktop.Notifications on the
// session bus): how the program says that a download ended while its window is
// out of sight. GUI thread only.
#include <QDBusConnection>
#include <QString>

namespace pagehaul {

class DesktopNotifier {
 public:
  explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());

  // Sends one notification with the program's name and icon to the desktop's
  // notification service; false when it could not be sent (no session bus).
  bool notify(const QString& summary, const QString& body);

  static constexpr char kService[] = "org.freedesktop.Notifications";
  static constexpr char kPath[] = "/org/freedesktop/Notifications";
  static constexpr char kInterface[] = "org.freedesktop.Notifications";

 private:
  QDBusConnection bus_;
};

}  // namespace pagehaul
