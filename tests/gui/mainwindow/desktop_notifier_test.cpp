// The desktop notification on a bus of the test's own: a private dbus-daemon
// and a notification service that records what reaches it.
#include "mainwindow/desktop_notifier.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <vector>

#include "gui/gui_wait.h"

namespace pagehaul {
namespace {

// Answers Notify as a notification daemon does, keeping each call's arguments.
class RecordingService : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  // Returning false tells Qt that the message was not handled here, so calls other than Notify on
  // the expected interface are neither recorded nor answered by this object.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QLatin1String(DesktopNotifier::kInterface) ||
        message.member() != QLatin1String("Notify"))
      return false;
    calls.push_back(message.arguments());
    // The reply carries the notification's number as a uint. It is taken after the push, so the
    // first call is answered with 1.
    connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(calls.size()))));
    return true;
  }
  std::vector<QList<QVariant>> calls;
};

// Starts a dbus-daemon for each test, reads the address it prints and opens named connections to
// it, so the user's own session bus is not touched.
class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    // With --nofork the daemon stays the child that QProcess started, so kill() in TearDown
    // reaches it. Address output goes to descriptor 1, which QProcess reads.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon_.waitForStarted());
    // Waits for a whole line, since a started process may not have printed its address yet.
    ASSERT_TRUE(test::wait_until([&] { return daemon_.canReadLine(); }, 10000));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  // Also runs after a skipped SetUp, when names_ is empty and no process was started.
  void TearDown() override {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    daemon_.kill();
    daemon_.waitForFinished();
  }
  // The name is Qt's label for the connection within this process, not a service name on the bus.
  // It is kept so that TearDown can disconnect it.
  QDBusConnection connect(const QString& name) {
    names_.push_back(name);
    return QDBusConnection::connectToBus(address_, name);
  }

  QProcess daemon_;
  QString address_;
  QStringList names_;
};

TEST_F(PrivateBus, NotificationReachesTheDesktopsServiceWithTheProgramsNameAndTexts) {
  QDBusConnection server = connect(QStringLiteral("notification-service"));
  ASSERT_TRUE(server.isConnected());
  RecordingService service;
  // The object is registered before the service name, so whoever sees the name on the bus finds
  // the object in place.
  ASSERT_TRUE(server.registerVirtualObject(QLatin1String(DesktopNotifier::kPath), &service));
  ASSERT_TRUE(server.registerService(QLatin1String(DesktopNotifier::kService)));

  DesktopNotifier notifier(connect(QStringLiteral("program")));
  ASSERT_TRUE(
      notifier.notify(QStringLiteral("下载结束"), QStringLiteral("全部下载完成！共下载了1个网页，保存了2个文件。")));
  // The recording service lives in this same thread, so the event loop has to turn before the call
  // can reach it.
  ASSERT_TRUE(test::wait_until([&] { return !service.calls.empty(); }, 10000));
  const QList<QVariant>& args = service.calls.front();
  ASSERT_EQ(args.size(), 8);
  EXPECT_EQ(args[0].toString(), QStringLiteral("pagehaul"));
  EXPECT_EQ(args[1].toUInt(), 0u);  // a new notification, replacing none
  EXPECT_EQ(args[3].toString(), QStringLiteral("下载结束"));
  EXPECT_EQ(args[4].toString(), QStringLiteral("全部下载完成！共下载了1个网页，保存了2个文件。"));
  EXPECT_EQ(args[7].toInt(), -1);  // the server's own display time
}

TEST(DesktopNotifier, WithoutABusNothingIsSent) {
  // No connection was opened under this name, so Qt hands back a disconnected one and notify
  // reports false.
  DesktopNotifier notifier(QDBusConnection(QStringLiteral("never-connected")));
  EXPECT_FALSE(notifier.notify(QStringLiteral("a"), QStringLiteral("b")));
}

}  // namespace
}  // namespace pagehaul
