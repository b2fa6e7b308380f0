#include "app/state/deletions.h"

#include "app/client/app_notifications.h"

namespace kandro::state {

void Deletions::onMessageDeleted(const app::MessageDeletedPayload& payload) {
  store::ChatPtr chat = context_.storage.chats().chat(payload.peerId);
  if (!chat) return;
  std::optional<std::string> fileId;
  if (store::MessagePtr m = context_.storage.messages().message(chat->id(), payload.messageId))
    fileId = m->fileId();
  // Announced once the chat view model no longer shows the message.
  store::StoreChanges::Gathered announced(context_.storage.announcements());
  if (!context_.storage.messages().deleteMessage(chat->id(), payload.messageId)) return;
  context_.host.removeShownMessages(payload.messageId);
  if (fileId && *fileId != payload.messageId) context_.host.removeShownMessages(*fileId);
}

void Deletions::onChatCleared(const app::ChatClearedPayload& payload) {
  if (payload.scope == "delete_for_me" || payload.scope == "delete_for_both") {
    onChatDeleted(payload);
    return;
  }
  const Date upTo = store::dateFromSeconds(static_cast<double>(payload.ts) / 1000.0);
  store::StoreChanges::Announced announced(context_.storage.announcements());
  (void)context_.storage.clearHistory(payload.peerId, upTo);
}

void Deletions::onChatDeleted(const app::ChatClearedPayload& payload) {
  store::ChatPtr chat = context_.storage.chats().chat(payload.peerId);
  if (!chat) return;
  const Date upTo = store::dateFromSeconds(static_cast<double>(payload.ts) / 1000.0);
  {
    // Announced after the screens showing a deleted chat were told to leave
    // it, before the chats are listed again.
    store::StoreChanges::Gathered announced(context_.storage.announcements());
    // A failure is logged by the store; what it could not save stays pending.
    (void)context_.storage.messages().deleteMessages(chat->id(), upTo);
    const store::Uuid chatId = chat->id();
    if (chat->createdAt() < upTo &&
        context_.storage.messages().messages(chatId, std::nullopt, 1).empty()) {
      if (context_.storage.deleteChat(chat).ok()) context_.storage.saveChanges();
      // Navigation: the screens of the chat leave it.
      emit notices_.chatDeleted(QString::fromStdString(chatId.toString()));
    }
  }
  reloadChats_();
}

void Deletions::removeSelfChat() {
  const std::string selfId = context_.host.selfId();
  if (selfId.empty()) return;
  store::ChatPtr own = context_.storage.chats().chat(selfId);
  if (!own) return;
  // A failure is logged by the store; what it could not save stays pending.
  (void)context_.storage.deleteChat(own);
  context_.storage.saveChanges();
  reloadChats_();
}

}  // namespace kandro::state
