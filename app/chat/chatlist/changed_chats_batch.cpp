#include "app/chat/chatlist/changed_chats_batch.h"

#include <utility>

namespace kandro::chat {

ChangedChatsBatch::ChangedChatsBatch(QObject& context, Apply apply)
    : context_(context), apply_(std::move(apply)) {}

void ChangedChatsBatch::note(const std::optional<QString>& chatId) {
  if (chatId) {
    chats_.insert(*chatId);
  } else {
    allRows_ = true;
  }
  if (queued_) return;
  queued_ = true;
  QMetaObject::invokeMethod(
      &context_, [this] { flush(); }, Qt::QueuedConnection);
}

void ChangedChatsBatch::flush() {
  queued_ = false;
  std::set<QString> chats;
  chats.swap(chats_);
  apply_(std::move(chats), std::exchange(allRows_, false));
}

}  // namespace kandro::chat
