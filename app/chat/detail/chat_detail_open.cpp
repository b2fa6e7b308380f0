// Opening and leaving the chat screen, and marking the chat read.
#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

void ChatDetailState::open() {
  list_->setOnScreen(true);
  if (chat_ && vm_) vm_->setTarget(QString::fromStdString(chat_->peerKandroId()));
  if (chat_ && appVM_) appVM_->screen().setVisibleChatId(chat_->id());
  markChatRead();
  if (chat_ && appVM_) appVM_->activity().startPresencePolling(*chat_);
  list_->removeOwnRows();
  list_->restartPaging();
  encryption_->refreshPeerState();
  updates_->startShown();
  capabilities_->recompute();
}

void ChatDetailState::leave() {
  if (chat_ && appVM_) {
    // Another chat's screen may already have taken the visible chat.
    if (appVM_->screen().visibleChatId() == chat_->id())
      appVM_->screen().setVisibleChatId(std::nullopt);
    appVM_->activity().stopChatSignals(*chat_);
  }
  list_->setOnScreen(false);
  updates_->stopShown();
  if (vm_) vm_->setMessages({});
  selection_->endOnLeaving();
}

void ChatDetailState::markChatRead() {
  if (!chat_ || chat_->unreadCount() <= 0) return;
  chat_->setUnreadCount(0);
  // The app state saves the store (a failed save is dropped) and publishes
  // the chats with the new count.
  if (appVM_) appVM_->noteChatsChanged();
}

}  // namespace kandro::chat
