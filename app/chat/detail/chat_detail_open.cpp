// Opening and leaving the chat screen, and marking the chat read.
#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

void ChatDetailState::open() {
  // The screen's chat where it is held: marking it read may look it up anew.
  const store::ChatPtr& chat = shared_.chat();
  list_->setOnScreen(true);
  if (chat && chatViewModel()) {
    chatViewModel()->setTarget(QString::fromStdString(chat->peerKandroId()));
  }
  if (chat && appViewModel()) appViewModel()->screen().setVisibleChatId(chat->id());
  markChatRead();
  if (chat && appViewModel()) appViewModel()->activity().startPresencePolling(*chat);
  list_->removeOwnRows();
  list_->restartPaging();
  encryption_->refreshPeerState();
  updates_->startShown();
  capabilities_->recompute();
}

void ChatDetailState::leave() {
  const store::ChatPtr& chat = shared_.chat();
  if (state::AppViewModel* app = appViewModel(); chat && app) {
    // Another chat's screen may already have taken the visible chat.
    if (app->screen().visibleChatId() == chat->id()) app->screen().setVisibleChatId(std::nullopt);
    app->activity().stopChatSignals(*chat);
  }
  list_->setOnScreen(false);
  updates_->stopShown();
  if (ChatViewModel* vm = chatViewModel()) vm->setMessages({});
  selection_->endOnLeaving();
}

void ChatDetailState::markChatRead() {
  const store::ChatPtr& chat = shared_.chat();
  if (!chat || chat->unreadCount() <= 0) return;
  chat->setUnreadCount(0);
  // The app state saves the store (a failed save is dropped) and publishes
  // the chats with the new count.
  if (state::AppViewModel* app = appViewModel()) app->noteChatsChanged();
}

}  // namespace kandro::chat
