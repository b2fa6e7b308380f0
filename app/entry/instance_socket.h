// The running app's local socket ("kandro-<uid>" in $XDG_RUNTIME_DIR,
// owner-only). `kandro-share` connects to it to learn that the app runs and
// sends nothing; the app then finds the new entry through its outbox
// watcher. A second `kandro` started with a link sends the link as one line
// and closes, and the running app acts on it.
//
// Thread safety: main thread only.
#pragma once

#include <functional>

#include <QHash>
#include <QLocalServer>
#include <QString>

class QLocalSocket;

namespace kandro::entry {

class InstanceSocket : public QObject {
  Q_OBJECT

 public:
  // `onLink` runs on the main thread for every line a connection sent.
  explicit InstanceSocket(std::function<void(const QString&)> onLink, QObject* parent = nullptr);
  // Connections still open are dropped unread: the server's end closes them
  // after this object's own members are gone.
  ~InstanceSocket() override;
  // False when another running app holds the socket or it cannot be made.
  bool listen();

  // The most a connection may send; a longer one is dropped unread.
  static constexpr qsizetype kMaxBytes = 64 * 1024;

 private:
  void finish(QLocalSocket* socket);

  std::function<void(const QString&)> onLink_;
  QLocalServer server_;
  QHash<QLocalSocket*, QByteArray> received_;
};

// Hands `link` to the app running on the local socket: true once the line
// was written and the connection closed; false when no app answers (then
// the caller starts the app itself). Blocks for at most a few seconds.
bool handOffLink(const QString& link);

}  // namespace kandro::entry
