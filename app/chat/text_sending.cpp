// TextSending: the common store-then-send operation, retries, the resend of
// pending rows, the action replies and the bubble sounds.
#include <QPointer>
#include <QTimer>

#include "app/chat/text_sending.h"

#include "app/store/model_context.h"
#include "app/store/uuid.h"

namespace kandro::chat {
namespace {

using sounds::NotificationSoundEvent;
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

TextSending::TextSending(ChatContext context,
                         std::function<void(sounds::NotificationSoundEvent)> playSound)
    : context_(std::move(context)), playSound_(std::move(playSound)) {}

void TextSending::sendText(const QString& to, const std::string& wireText, const std::string& text,
                           const std::optional<ForwardedMeta>& forward,
                           const std::vector<QuoteItem>& quotes,
                           const std::vector<TextEntity>& entities,
                           const std::optional<std::string>& actionsJSON) {
  const std::string sender = context_.accountName().toStdString();
  const std::string wireId = lowerUuidText();
  auto chat = storage().chats().ensureChat(to.toStdString());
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
  (void)storage().messages().insertMessage(row, *chat, true);
  playBubbleSound(NotificationSoundEvent::messageSent, chat->id(), to == context_.openChat());
  startSendTask(to, wireText, wireId, entities);
}

void TextSending::startSendTask(const QString& to, const std::string& wireText,
                                const std::string& wireId,
                                const std::vector<TextEntity>& entities) {
  // No client (offline): the row stays pending and is sent again by
  // resendPendingMessages() when the next connection comes up.
  auto client = context_.sendingClient();
  if (!client) return;
  ChatWorkers* workers = context_.workers;
  workers->runSend([workers, this, client, to = to.toStdString(), wireText, wireId, entities] {
    const std::optional<std::string> queued =
        entities.empty()
            ? client->messages().sendTextMessage(to, wireText, wireId)
            : client->messages().sendFormattedMessage(to, wireId, wireText, entitiesJSON(entities));
    // Taken, the SDK sends it and reports on it later. Refused at once (a
    // text longer than a message carries, a full queue, a client that
    // closed), nothing would ever send it: it shows as not sent, for the
    // user to send again or delete.
    if (queued) return;
    workers->post([this, wireId] { markRefused(wireId); });
  });
}

void TextSending::markRefused(const std::string& wireId) {
  const store::MessagePtr row = storage().messages().message(wireId);
  // A reason the SDK gave meanwhile (the peer's keys are gone) stays.
  if (!row || !row->isOutgoing() || !row->pendingSince() || row->sendFailure()) return;
  row->setSendFailure(std::string(kRefusedBySdk));
  storage().saveChanges();
}

void TextSending::retryFailedMessage(const store::Uuid& rowId) {
  const auto rows = storage().messages().messages(std::set<store::Uuid>{rowId});
  if (rows.empty()) return;
  const auto& row = rows.front();
  if (!row->isOutgoing() || row->kind() != KandroChatMessage::MessageKind::text ||
      !row->sendFailure() || !row->messageId()) {
    return;
  }
  auto chat = storage().chats().chat(row->chatId());
  if (!chat) return;
  const std::string plain = row->body().value_or("");
  const std::string wire = wireTextOfStoredRow(*row, plain);
  std::vector<TextEntity> entities;
  if (row->entitiesJSON()) entities = decodeEntities(*row->entitiesJSON()).value_or(entities);
  row->setSendFailure(std::nullopt);
  row->setPendingSince(store::now());
  storage().saveChanges();
  startSendTask(QString::fromStdString(chat->peerKandroId()), wire, *row->messageId(), entities);
}

void TextSending::resendPendingMessages() {
  if (!context_.sendingClient()) return;
  for (const auto& chat : storage().chats().allChats()) {
    // Oldest first, so that the peer receives them in the order written.
    auto rows = storage().messages().messages(chat->id(), std::nullopt, 1000);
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

void TextSending::playBubbleSound(NotificationSoundEvent sound, const store::Uuid& chatId,
                                  bool deferred) {
  if (!deferred) {
    if (playSound_) playSound_(sound);
    return;
  }
  pendingBubbleSound_ = std::make_pair(sound, chatId);
  // Dropped with the workers, which go together with this part.
  QTimer::singleShot(300, context_.workers, [this, chatId] {
    auto& pending = pendingBubbleSound_;
    if (!pending || pending->second != chatId) return;
    const auto stored = pending->first;
    pending.reset();
    if (playSound_) playSound_(stored);
  });
}

void TextSending::sendActionReply(const std::string& of, const ActionItem& item) {
  if (context_.openChat().isEmpty()) return;
  // A title that is not valid UTF-8 goes out as the title alone.
  const std::string wire = store::actionReplyJSON(of, item.id, item.title).value_or(item.title);
  sendText(context_.openChat(), wire, item.title, std::nullopt, {}, {},
           ActionCard{of, {item}}.jsonString());
}

}  // namespace kandro::chat
