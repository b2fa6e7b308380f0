#include "app/entry/instance_socket.h"

#include <QLocalSocket>

#include "share-extension/app_wake.h"

namespace kandro::entry {

namespace {

constexpr int kHandOffWaitMs = 3000;

}  // namespace

InstanceSocket::InstanceSocket(std::function<void(const QString&)> onLink, QObject* parent)
    : QObject(parent), onLink_(std::move(onLink)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      received_.insert(socket, {});
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        QByteArray& buffer = received_[socket];
        buffer += socket->readAll();
        if (buffer.size() > kMaxBytes) {
          buffer.clear();
          socket->abort();
        }
      });
      connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
      // A connection that closed before it was taken.
      if (socket->state() != QLocalSocket::ConnectedState) finish(socket);
    }
  });
}

InstanceSocket::~InstanceSocket() {
  for (QLocalSocket* socket : received_.keys()) socket->disconnect(this);
  received_.clear();
  server_.close();
}

void InstanceSocket::finish(QLocalSocket* socket) {
  const auto it = received_.find(socket);
  if (it == received_.end()) return;
  QByteArray buffer = std::move(it.value()) + socket->readAll();
  received_.erase(it);
  socket->deleteLater();
  if (buffer.size() > kMaxBytes) return;
  for (const QByteArray& line : buffer.split('\n')) {
    const QString link = QString::fromUtf8(line).trimmed();
    if (!link.isEmpty() && onLink_) onLink_(link);
  }
}

bool InstanceSocket::listen() {
  const QString path = share::appSocketPath();
  if (server_.listen(path)) return true;
  // A socket file left by an app that ended without closing it.
  if (server_.serverError() != QAbstractSocket::AddressInUseError || share::appIsRunning()) {
    return false;
  }
  QLocalServer::removeServer(path);
  return server_.listen(path);
}

bool handOffLink(const QString& link) {
  QLocalSocket socket;
  socket.connectToServer(share::appSocketPath());
  if (!socket.waitForConnected(kHandOffWaitMs)) return false;
  QByteArray line = link.toUtf8();
  line.replace('\n', ' ');
  line += '\n';
  if (socket.write(line) != line.size()) return false;
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(kHandOffWaitMs)) return false;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState &&
      !socket.waitForDisconnected(kHandOffWaitMs)) {
    return false;
  }
  return true;
}

}  // namespace kandro::entry
