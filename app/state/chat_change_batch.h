// `ChatChangeBatch`: coalesces the chat changes of one main-loop turn.
// `note` records a changed chat (or only that the list changed); one queued
// flush per turn hands the chats changed since the last flush over, so that
// the store is saved once, the list read once and each chat announced once.
//
// Thread safety: main thread only; the flush runs there.
#pragma once

#include <functional>
#include <optional>
#include <set>

#include <QObject>

#include "app/store/storage_service.h"

namespace kandro::state {

class ChatChangeBatch {
 public:
  using Flush = std::function<void(std::set<store::Uuid> changed)>;

  // The flush is queued on `owner`'s thread and dropped with it; `owner`
  // must outlive this batch.
  ChatChangeBatch(QObject& owner, Flush flush) : owner_(owner), flush_(std::move(flush)) {}

  void note(std::optional<store::Uuid> chatId) {
    if (chatId) changed_.insert(*chatId);
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        &owner_,
        [this] {
          scheduled_ = false;
          std::set<store::Uuid> changed;
          changed.swap(changed_);
          flush_(std::move(changed));
        },
        Qt::QueuedConnection);
  }

 private:
  QObject& owner_;
  Flush flush_;
  std::set<store::Uuid> changed_;
  bool scheduled_ = false;
};

}  // namespace kandro::state
