// The running app's local socket ("kandro-<uid>" in $XDG_RUNTIME_DIR,
// owner-only). `kandro-share` connects to it to learn that the app runs;
// the app then finds the new entry through its outbox watcher, so a
// connection carries nothing and is closed at once.
//
// Thread safety: main thread only.
#pragma once

#include <QLocalServer>

namespace kandro::entry {

class InstanceSocket : public QObject {
  Q_OBJECT

 public:
  explicit InstanceSocket(QObject* parent = nullptr);
  // False when another running app holds the socket or it cannot be made.
  bool listen();

 private:
  QLocalServer server_;
};

}  // namespace kandro::entry
