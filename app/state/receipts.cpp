#include "app/state/receipts.h"

#include <algorithm>

#include "app/store/media_payload.h"

namespace kandro::state {
namespace {

using Kind = store::KandroChatMessage::MessageKind;

// The wire id a stored message is acknowledged by.
std::optional<std::string> receiptId(const store::KandroChatMessage& m) {
  if (m.messageId()) return m.messageId();
  if (m.kind() == Kind::fileNotif) return m.fileId();
  return std::nullopt;
}

// The latest acknowledged message time of one status among the sender's
// receipts: "read" counts as delivered too; "played" counts for neither.
std::optional<Date> receiptMark(const std::vector<store::EventPtr>& rows, const std::string& sender,
                                const std::string& status) {
  std::optional<Date> mark;
  for (const store::EventPtr& r : rows) {
    if (r->kind() != "receipt" || r->senderKandroId() != sender) continue;
    if (!r->targetTimestamp() || r->text() == "played") continue;
    if (status == "read" && r->text() != "read") continue;
    if (!mark || *r->targetTimestamp() > *mark) mark = r->targetTimestamp();
  }
  return mark;
}

bool isPlayableIncomingNote(const store::KandroChatMessage& m) {
  return m.kind() == Kind::media && !m.isOutgoing() &&
         store::MediaPayload::isTimedKind(m.mediaType());
}

}  // namespace

Receipts::Receipts(StateContext& context, const ScreenState& screen,
                   std::function<void(const std::string&)> markHeard,
                   std::function<void(const store::Uuid&)> chatChanged)
    : context_(context),
      screen_(screen),
      markHeard_(std::move(markHeard)),
      chatChanged_(std::move(chatChanged)) {}

void Receipts::scheduleReceipts(const store::Chat& chat, bool wantsRead) {
  if (chat.kind() != store::ChatKind::direct) return;
  const std::string peer = chat.peerKandroId();
  bool& wish = wantsRead_[peer];
  wish = wish || wantsRead;
  // The first request of a burst fixes the run; later ones only add their
  // read wish.
  if (work_.count(peer)) return;
  // The timer is this object's own: it stops when the object goes.
  work_[peer] =
      context_.clock->after(kReceiptDelaySeconds, [this, peer] { sendPendingReceipts(peer); });
}

void Receipts::sendPendingReceipts(const std::string& peer) {
  // Moved out before it is dropped: this handle's work is what runs now.
  if (auto it = work_.find(peer); it != work_.end()) {
    TimerPtr running = std::move(it->second);
    work_.erase(it);
  }
  bool wantsRead = false;
  if (auto it = wantsRead_.find(peer); it != wantsRead_.end()) {
    wantsRead = it->second;
    wantsRead_.erase(it);
  }
  StateClient* client = context_.host.client();
  if (!client) return;
  store::ChatPtr chat = context_.storage.chats().chat(peer);
  if (!chat) return;
  store::MessagePtr target = context_.storage.messages().latestIncomingMessage(chat->id());
  if (!target) return;
  const std::optional<std::string> wireId = receiptId(*target);
  if (!wireId) return;
  const std::string status = wantsRead && context_.readReceiptsEnabled() ? "read" : "delivered";

  const std::string selfId = context_.host.selfId();
  const auto sent = context_.storage.events().receiptEvents(peer, selfId, std::nullopt);
  const std::optional<Date> mark = receiptMark(sent, selfId, status);
  if (mark && target->timestamp() <= *mark) return;

  const std::optional<std::string> eventId = client->sendReceipt(peer, *wireId, status);
  if (!eventId) return;
  auto row = store::MessageEvent::make(peer, *eventId, *wireId, selfId, "receipt", status,
                                       std::nullopt, false, context_.clock->now());
  context_.storage.events().recordReceipt(row);
  context_.storage.saveChanges();
}

void Receipts::acknowledgeMedia(const std::string& fileId) {
  if (screen_.peeking()) return;
  const std::string selfId = context_.host.selfId();
  // The players announce the note by its file id: the note is the incoming
  // media row holding that file. A wire id given instead is still found.
  store::MessagePtr message;
  for (const store::MessagePtr& m : context_.storage.files().mediaMessages(fileId)) {
    if (isPlayableIncomingNote(*m) && m->messageId()) {
      message = m;
      break;
    }
  }
  if (!message) message = context_.storage.messages().message(fileId);
  if (!message || !isPlayableIncomingNote(*message)) return;
  const std::optional<std::string> wire = receiptId(*message);
  if (!wire || wire->empty()) return;
  const std::string& wireId = *wire;
  store::ChatPtr chat = context_.storage.chats().chat(message->chatId());
  if (!chat) return;
  const std::string peer = chat->peerKandroId();

  auto heard = store::MessageEvent::make(peer, "heard-" + wireId, wireId, selfId, "heard",
                                         std::nullopt, std::nullopt, false, context_.clock->now());
  if (context_.storage.events().insertEventIfNew(heard)) context_.storage.saveChanges();
  if (markHeard_) markHeard_(wireId);

  if (!context_.readReceiptsEnabled()) return;
  StateClient* client = context_.host.client();
  if (!client || chat->kind() != store::ChatKind::direct) return;
  for (const store::EventPtr& e :
       context_.storage.events().events(store::TargetMessageId{wireId})) {
    if (e->kind() == "receipt" && e->text() == "played" && e->senderKandroId() == selfId) return;
  }
  const std::optional<std::string> eventId = client->sendReceipt(peer, wireId, "played");
  if (!eventId) return;
  auto row = store::MessageEvent::make(peer, *eventId, wireId, selfId, "receipt", "played",
                                       std::nullopt, false, context_.clock->now());
  context_.storage.events().insertEventIfNew(row);
  context_.storage.saveChanges();
}

void Receipts::applyReceiptEvent(const store::EventPtr& row, bool isOwn) {
  if (!context_.storage.events().insertEventIfNew(row)) return;
  if (store::MessagePtr target = context_.storage.messages().message(row->targetMessageId())) {
    context_.storage.events().pruneReceipts(row, target->timestamp());
  }
  store::ChatPtr chat = context_.storage.chats().chat(row->peerKandroId());
  if (!chat) {
    context_.storage.saveChanges();
    return;
  }
  if (isOwn && row->text() == "read" && row->targetTimestamp() && chat->unreadCount() >= 1) {
    // Read on another device: only the messages after the read point stay
    // unread, and the count never grows here.
    const Date readPoint = *row->targetTimestamp();
    std::int64_t after = 0;
    for (const store::MessagePtr& m :
         context_.storage.messages().messages(chat->id(), std::nullopt, chat->unreadCount() + 1)) {
      if (!m->isOutgoing() && m->timestamp() > readPoint) ++after;
    }
    chat->setUnreadCount(std::min(after, chat->unreadCount()));
  }
  chatChanged_(chat->id());
}

void Receipts::storePlayedReceipt(const store::EventPtr& row) {
  if (!context_.storage.events().insertEventIfNew(row)) return;
  context_.storage.saveChanges();
}

void Receipts::onMessageSent(const std::string& messageId) {
  store::MessagePtr message = context_.storage.messages().message(messageId);
  if (!message) return;
  if (!message->pendingSince() && !message->sendFailure()) return;
  message->setPendingSince(std::nullopt);
  message->setSendFailure(std::nullopt);
  context_.storage.saveChanges();
}

void Receipts::markSendFailed(const std::string& messageId, const std::string& code) {
  store::MessagePtr message = context_.storage.messages().message(messageId);
  if (!message || !message->isOutgoing()) return;
  message->setSendFailure(code);
  context_.storage.saveChanges();
}

}  // namespace kandro::state
