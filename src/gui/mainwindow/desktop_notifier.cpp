#include "mainwindow/desktop_notifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace pagehaul {
namespace {

constexpr char kAppName[] = "pagehaul";
// The icon the .desktop file names; a server without it shows its own.
constexpr char kIconName[] = "pagehaul";
constexpr int kServerDefaultExpiry = -1;

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus) : bus_(std::move(bus)) {}

bool DesktopNotifier::notify(const QString& summary, const QString& body) {
  if (!bus_.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                     QString::fromLatin1(kInterface), QStringLiteral("Notify"));
  call << QString::fromLatin1(kAppName) << 0u << QString::fromLatin1(kIconName) << summary << body << QStringList()
       << QVariantMap() << kServerDefaultExpiry;
  // Sent without waiting for the server's answer: the GUI thread never blocks
  // on a desktop service.
  return bus_.send(call);
}

}  // namespace pagehaul
