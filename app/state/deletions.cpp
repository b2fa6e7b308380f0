#include "app/state/deletions.h"

#include "app/client/app_notifications.h"

namespace kandro::state {

void Deletions::onMessageDeleted(const app::MessageDeletedPayload& payload) {
  store::ChatPtr chat = context_.storage.chats().chat(payload.peerId);
  if (!chat) return;
  store::MessagePtr m = context_.storage.messages().message(chat->id(), payload.messageId);
  if (!m) return;
  const std::optional<std::string> fileId = m->fileId();
  // The chat view model stops showing the message before the store
  // announces its deletion.
  context_.host.removeShownMessages(payload.messageId);
  if (fileId && *fileId != payload.messageId) context_.host.removeShownMessages(*fileId);
  (void)context_.storage.messages().deleteMessage(chat->id(), payload.messageId);
}

void Deletions::onChatCleared(const app::ChatClearedPayload& payload) {
  if (payload.scope == "delete_for_me" || payload.scope == "delete_for_both") {
    onChatDeleted(payload);
    return;
  }
  const Date upTo = store::dateFromSeconds(static_cast<double>(payload.ts) / 1000.0);
  (void)context_.storage.clearHistory(payload.peerId, upTo);
}

void Deletions::onChatDeleted(const app::ChatClearedPayload& payload) {
  store::ChatPtr chat = context_.storage.chats().chat(payload.peerId);
  if (!chat) return;
  const Date upTo = store::dateFromSeconds(static_cast<double>(payload.ts) / 1000.0);
  const store::Uuid chatId = chat->id();
  // The chat goes with its history when it is older than the command and
  // holds nothing newer; else only the history up to the command goes.
  // Either is one save, and so one announcement of the chat. A failure is
  // logged by the store; what it could not save stays pending.
  const std::vector<store::MessagePtr> newest =
      context_.storage.messages().messages(chatId, std::nullopt, 1);
  if (chat->createdAt() < upTo && (newest.empty() || newest.front()->timestamp() <= upTo)) {
    if (context_.storage.deleteChat(chat).ok()) context_.storage.saveChanges();
    // Navigation: the screens of the chat leave it.
    emit notices_.chatDeleted(QString::fromStdString(chatId.toString()));
  } else {
    (void)context_.storage.messages().deleteMessages(chatId, upTo);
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
