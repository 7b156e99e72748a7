#include "app/power_off.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>

namespace pagehaul {

void logind_power_off() {
  QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                         QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
  if (!manager.isValid()) return;
  // false: no interactive authorisation prompt; the power-off is forced as asked.
  manager.call(QDBus::NoBlock, QStringLiteral("PowerOff"), false);
}

}  // namespace pagehaul
