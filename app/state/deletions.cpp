// AppViewModel: the service's commands that delete a message, clear a chat's
// history or delete a whole chat.
#include "app/client/app_notifications.h"
#include "app/state/app_view_model.h"

namespace kandro::state {

void AppViewModel::onMessageDeleted(const app::MessageDeletedPayload& payload) {
  store::ChatPtr chat = storage_.chat(payload.peerId);
  if (!chat) return;
  std::optional<std::string> fileId;
  if (store::MessagePtr m = storage_.message(chat->id(), payload.messageId)) fileId = m->fileId();
  // Announced once the chat view model no longer shows the message.
  store::StoreChanges::Gathered announced(storage_.announcements());
  if (!storage_.deleteMessage(chat->id(), payload.messageId)) return;
  kandroVM_.removeShownMessages(payload.messageId);
  if (fileId && *fileId != payload.messageId) kandroVM_.removeShownMessages(*fileId);
}

void AppViewModel::onChatCleared(const app::ChatClearedPayload& payload) {
  if (payload.scope == "delete_for_me" || payload.scope == "delete_for_both") {
    onChatDeleted(payload);
    return;
  }
  const Date upTo = store::dateFromSeconds(static_cast<double>(payload.ts) / 1000.0);
  store::StoreChanges::Announced announced(storage_.announcements());
  (void)storage_.clearHistory(payload.peerId, upTo);
}

void AppViewModel::onChatDeleted(const app::ChatClearedPayload& payload) {
  store::ChatPtr chat = storage_.chat(payload.peerId);
  if (!chat) return;
  const Date upTo = store::dateFromSeconds(static_cast<double>(payload.ts) / 1000.0);
  {
    // Announced after the screens showing a deleted chat were told to leave
    // it, before the chats are listed again.
    store::StoreChanges::Gathered announced(storage_.announcements());
    // A failure is logged by the store; what it could not save stays pending.
    (void)storage_.deleteMessages(chat->id(), upTo);
    const store::Uuid chatId = chat->id();
    if (chat->createdAt() < upTo && storage_.messages(chatId, std::nullopt, 1).empty()) {
      if (storage_.deleteChat(chat).ok()) saveStore();
      // Navigation: the screens of the chat leave it.
      emit notices_.chatDeleted(QString::fromStdString(chatId.toString()));
    }
  }
  reloadChats();
}

}  // namespace kandro::state
