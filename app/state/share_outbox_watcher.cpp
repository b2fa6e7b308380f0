#include "app/state/share_outbox_watcher.h"

#include "share-extension/share_outbox.h"

namespace kandro::state {

ShareOutboxWatcher::ShareOutboxWatcher(QObject* parent) : QObject(parent) {}

void ShareOutboxWatcher::start(std::function<void()> onChange) {
  if (watcher_) return;
  const auto outbox = share::ShareOutbox::ensureOutboxDirectory();
  if (!outbox) return;
  auto* watcher = new QFileSystemWatcher(this);
  if (!watcher->addPath(*outbox)) {
    delete watcher;
    return;
  }
  onChange_ = std::move(onChange);
  connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
    if (onChange_) onChange_();
  });
  watcher_ = watcher;
}

}  // namespace kandro::state
