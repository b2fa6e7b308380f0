// `ChatChangeBatch`: coalesces the chat changes of one main-loop turn.
// `note` records that chats changed; one queued flush per turn follows, so
// that the list is read once and the store saved once (its announcement
// names the chats the turn wrote).
//
// Thread safety: main thread only; the flush runs there.
#pragma once

#include <functional>

#include <QObject>

namespace kandro::state {

class ChatChangeBatch {
 public:
  using Flush = std::function<void()>;

  // The flush is queued on `owner`'s thread and dropped with it; `owner`
  // must outlive this batch.
  ChatChangeBatch(QObject& owner, Flush flush) : owner_(owner), flush_(std::move(flush)) {}

  void note() {
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        &owner_,
        [this] {
          scheduled_ = false;
          flush_();
        },
        Qt::QueuedConnection);
  }

 private:
  QObject& owner_;
  Flush flush_;
  bool scheduled_ = false;
};

}  // namespace kandro::state
