// Tells the app that `kandro-share` changed the outbox folder: every
// change of its list of entries (a staged folder made, an entry committed
// or removed) calls `onChange` on the main thread. Several changes may come
// as one call, and calls may find nothing new.
//
// Thread safety: main thread only.
#pragma once

#include <functional>

#include <QFileSystemWatcher>
#include <QObject>

namespace kandro::state {

class ShareOutboxWatcher : public QObject {
  Q_OBJECT

 public:
  explicit ShareOutboxWatcher(QObject* parent = nullptr);

  // Watches the outbox folder (created when missing). A second start after
  // a successful one changes nothing; a failed start can be tried again.
  void start(std::function<void()> onChange);
  bool watching() const { return watcher_ != nullptr; }

 private:
  QFileSystemWatcher* watcher_ = nullptr;
  std::function<void()> onChange_;
};

}  // namespace kandro::state
