// Sending text messages: the composer's send, the common store-then-send
// operation, retries, the resend of pending rows and the bubble sounds.
#include <QTimer>

#include "app/chat/chat_view_model.h"
#include "app/store/model_context.h"
#include "app/store/uuid.h"

namespace kandro::chat {
namespace {

using store::KandroChatMessage;

std::string lowerUuidText() { return store::Uuid::random().toString(); }

std::string wireTextOfStoredRow(const KandroChatMessage& row, const std::string& plain) {
  if (auto reply = store::actionReplyJSON(row.actionsJSON())) return *reply;
  if (auto quotes = QuoteItem::decodeList(row.quotedJSON()); quotes && !quotes->empty()) {
    return quotingWireText(*quotes, plain);
  }
  if (auto origin = store::storedForwardedOrigin(row)) {
    return store::ForwardedMessagePayload{std::move(*origin), plain}.jsonString();
  }
  return plain;
}

}  // namespace

void ChatViewModel::sendComposedMessage() {
  if (inputText_.isEmpty()) return;
  const std::string text = inputText_.toStdString();
  const auto entities = inputEntities_;
  const QString to = target_;
  const auto quotes = pendingQuote_;
  setInput(QString(), {});
  pendingQuote_.clear();
  if (to.isEmpty()) return;
  const std::string wire = quotingWireText(quotes, text);
  sendText(to, wire, text, std::nullopt, quotes, entities, std::nullopt);
}

void ChatViewModel::sendText(const QString& to, const std::string& wireText,
                             const std::string& text, const std::optional<ForwardedMeta>& forward,
                             const std::vector<QuoteItem>& quotes,
                             const std::vector<TextEntity>& entities,
                             const std::optional<std::string>& actionsJSON) {
  const std::string sender = accountName().toStdString();
  const std::string wireId = lowerUuidText();
  auto chat = storage().ensureChat(to.toStdString());
  if (!chat) return;

  auto row = KandroChatMessage::make(store::Uuid::random(), chat->id(),
                                     KandroChatMessage::MessageKind::text, sender, true,
                                     KandroChatMessage::FileState::idle, store::now());
  row->setBody(text);
  row->setMessageId(wireId);
  if (forward) store::setForwardedOrigin(*row, *forward);
  row->setQuotedJSON(QuoteItem::encodeList(quotes));
  row->setEntities(entities);
  row->setActionsJSON(actionsJSON);
  row->setPendingSince(store::now());
  // A failed save keeps the row pending (still shown, sent and retried).
  {
    store::StoreChanges::Announced announced(storage().announcements());
    (void)storage().insertMessage(row, *chat, true);
  }
  playBubbleSound(NotificationSoundEvent::messageSent, chat->id(), to == target_);
  startSendTask(to, wireText, wireId, entities);
}

void ChatViewModel::startSendTask(const QString& to, const std::string& wireText,
                                  const std::string& wireId,
                                  const std::vector<TextEntity>& entities) {
  // No client (offline): the row stays pending and is sent again by
  // resendPendingMessages() when the next connection comes up.
  auto client = session().client();
  if (!client) return;
  sendPool_.start([client, to = to.toStdString(), wireText, wireId, entities] {
    if (entities.empty()) {
      (void)client->sendTextMessage(to, wireText, wireId);
    } else {
      (void)client->sendFormattedMessage(to, wireId, wireText, entitiesJSON(entities));
    }
  });
}

void ChatViewModel::retryFailedMessage(const store::Uuid& rowId) {
  const auto rows = storage().messages(std::set<store::Uuid>{rowId});
  if (rows.empty()) return;
  const auto& row = rows.front();
  if (!row->isOutgoing() || row->kind() != KandroChatMessage::MessageKind::text ||
      !row->sendFailure() || !row->messageId()) {
    return;
  }
  auto chat = storage().chat(row->chatId());
  if (!chat) return;
  const std::string plain = row->body().value_or("");
  const std::string wire = wireTextOfStoredRow(*row, plain);
  std::vector<TextEntity> entities;
  if (row->entitiesJSON()) entities = decodeEntities(*row->entitiesJSON()).value_or(entities);
  row->setSendFailure(std::nullopt);
  row->setPendingSince(store::now());
  {
    store::StoreChanges::Announced announced(storage().announcements());
    storage().saveChanges();
  }
  startSendTask(QString::fromStdString(chat->peerKandroId()), wire, *row->messageId(), entities);
}

void ChatViewModel::resendPendingMessages() {
  if (!session().client()) return;
  for (const auto& chat : storage().allChats()) {
    // Oldest first, so that the peer receives them in the order written.
    auto rows = storage().messages(chat->id(), std::nullopt, 1000);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      const auto& row = *it;
      if (!row->isOutgoing() || row->kind() != KandroChatMessage::MessageKind::text ||
          !row->pendingSince() || row->sendFailure() || !row->messageId()) {
        continue;
      }
      const std::string plain = row->body().value_or("");
      std::vector<TextEntity> entities;
      if (row->entitiesJSON()) entities = decodeEntities(*row->entitiesJSON()).value_or(entities);
      startSendTask(QString::fromStdString(chat->peerKandroId()), wireTextOfStoredRow(*row, plain),
                    *row->messageId(), entities);
    }
  }
}

void ChatViewModel::playBubbleSound(NotificationSoundEvent sound, const store::Uuid& chatId,
                                    bool deferred) {
  if (!deferred) {
    if (deps_.playSound) deps_.playSound(sound);
    return;
  }
  pendingBubbleSound_ = std::make_pair(sound, chatId);
  QPointer<ChatViewModel> weak(this);
  QTimer::singleShot(300, this, [weak, chatId] {
    if (!weak || !weak->pendingBubbleSound_ || weak->pendingBubbleSound_->second != chatId) return;
    const auto stored = weak->pendingBubbleSound_->first;
    weak->pendingBubbleSound_.reset();
    if (weak->deps_.playSound) weak->deps_.playSound(stored);
  });
}

}  // namespace kandro::chat
