/*
 * Carries a later start's addresses to the running copy over a local socket, as lines of text.
 * hand_over_to_running_copy writes the request and listen serves it, gathering addresses per
 * connection until the end line. A start must try the hand-over before it listens, since listen
 * may remove an existing socket of that name.
 */
#include "app/single_instance.h"

#include <unistd.h>
#include <QLocalSocket>
#include <memory>

#include "mainwindow/main_texts.h"

namespace pagehaul {
namespace {

// Bounds the connect and the write separately, so a hand-over can wait twice this long.
constexpr int kConnectWaitMs = 1000;
// "raise", then one "open <address>" line per address, then "end". A copy that
// knows only "raise" comes forward at its first line.
const QByteArray kRaiseRequest("raise\n");
const QByteArray kOpenPrefix("open ");
const QByteArray kEndLine("end\n");

}  // namespace

QString SingleInstance::default_name() {
  // The user id keeps two users' copies on one machine apart.
  return QString::fromUtf8(texts::kTitle) + QStringLiteral("-") + QString::number(::getuid());
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

QStringList SingleInstance::addresses_of(const QStringList& arguments) {
  QStringList addresses;
  for (const QString& argument : arguments.mid(1)) {
    // Options (the toolkit's own included) and texts a line could not carry.
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')) || argument.contains(QLatin1Char('\n')) ||
        argument.contains(QLatin1Char('\r')))
      continue;
    addresses << argument;
  }
  return addresses;
}

bool SingleInstance::hand_over_to_running_copy(const QStringList& addresses) {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kConnectWaitMs)) return false;
  QByteArray request = kRaiseRequest;
  // Two addresses A and B give the four lines "raise", "open A", "open B", "end".
  for (const QString& address : addresses) request += kOpenPrefix + address.toUtf8() + '\n';
  request += kEndLine;
  socket.write(request);
  socket.waitForBytesWritten(kConnectWaitMs);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::listen(std::function<void(const QStringList&)> on_second_start) {
  on_second_start_ = std::move(on_second_start);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file left on disk makes the first attempt fail; it is removed and the name tried once
  // more.
  if (!server_.listen(name_)) {
    QLocalServer::removeServer(name_);
    if (!server_.listen(name_)) return false;
  }
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      // Shared by every run of serve on this connection, because a request may arrive in several
      // pieces.
      auto addresses = std::make_shared<QStringList>();
      auto serve = [this, socket, addresses] {
        // An incomplete line stays in the socket's buffer until more data arrives.
        while (socket->canReadLine()) {
          const QByteArray line = socket->readLine();
          // For "open abc\n" the five bytes of the prefix and the final newline are cut, leaving
          // "abc".
          if (line.startsWith(kOpenPrefix)) {
            *addresses << QString::fromUtf8(line.mid(kOpenPrefix.size()).chopped(1));
          } else if (line == kEndLine) {
            // The callback waits for the end line, so a connection dropped earlier triggers
            // nothing.
            if (on_second_start_) on_second_start_(*addresses);
            socket->disconnectFromServer();
            return;
          } else if (line != kRaiseRequest) {
            socket->disconnectFromServer();  // not a start of this program
            return;
          }
        }
      };
      connect(socket, &QLocalSocket::readyRead, this, serve);
      // Data may have arrived before readyRead was connected, and no signal would announce it
      // again.
      serve();
    }
  });
  return true;
}

}  // namespace pagehaul
