#include "app/single_instance.h"

#include <unistd.h>
#include <QLocalSocket>

#include "mainwindow/main_texts.h"

namespace pagehaul {
namespace {

constexpr int kConnectWaitMs = 1000;
const QByteArray kRaiseRequest("raise\n");

}  // namespace

QString SingleInstance::default_name() {
  return QString::fromUtf8(texts::kTitle) + QStringLiteral("-") + QString::number(::getuid());
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

bool SingleInstance::hand_over_to_running_copy() {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kConnectWaitMs)) return false;
  socket.write(kRaiseRequest);
  socket.waitForBytesWritten(kConnectWaitMs);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::listen(std::function<void()> on_second_start) {
  on_second_start_ = std::move(on_second_start);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(name_)) {
    QLocalServer::removeServer(name_);
    if (!server_.listen(name_)) return false;
  }
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      auto serve = [this, socket] {
        if (!socket->canReadLine()) return;
        if (socket->readLine() == kRaiseRequest && on_second_start_) on_second_start_();
        socket->disconnectFromServer();
      };
      connect(socket, &QLocalSocket::readyRead, this, serve);
      serve();
    }
  });
  return true;
}

}  // namespace pagehaul
