#include "app/entry/instance_socket.h"

#include <QLocalSocket>

#include "share-extension/app_wake.h"

namespace kandro::entry {

InstanceSocket::InstanceSocket(QObject* parent) : QObject(parent) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      socket->disconnectFromServer();
      socket->deleteLater();
    }
  });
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

}  // namespace kandro::entry
