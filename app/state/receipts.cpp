// AppViewModel: receipts this device sends (delivered, read, played), receipts
// it receives, and the delivery state of the user's own messages.
#include <QPointer>
#include <algorithm>

#include "app/state/app_view_model.h"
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

void AppViewModel::scheduleReceipts(const store::Chat& chat, bool wantsRead) {
  if (chat.kind() != store::ChatKind::direct) return;
  const std::string peer = chat.peerKandroId();
  bool& wish = receiptWantsRead_[peer];
  wish = wish || wantsRead;
  // The first request of a burst fixes the run; later ones only add their
  // read wish.
  if (receiptWork_.count(peer)) return;
  QPointer<AppViewModel> self(this);
  receiptWork_[peer] = clock_->after(kReceiptDelaySeconds, [self, peer] {
    if (self) self->sendPendingReceipts(peer);
  });
}

void AppViewModel::sendPendingReceipts(const std::string& peer) {
  // Moved out before it is dropped: this handle's work is what runs now.
  if (auto it = receiptWork_.find(peer); it != receiptWork_.end()) {
    TimerPtr running = std::move(it->second);
    receiptWork_.erase(it);
  }
  bool wantsRead = false;
  if (auto it = receiptWantsRead_.find(peer); it != receiptWantsRead_.end()) {
    wantsRead = it->second;
    receiptWantsRead_.erase(it);
  }
  StateClient* client = kandroVM_.client();
  if (!client) return;
  store::ChatPtr chat = storage_.chat(peer);
  if (!chat) return;
  store::MessagePtr target = storage_.latestIncomingMessage(chat->id());
  if (!target) return;
  const std::optional<std::string> wireId = receiptId(*target);
  if (!wireId) return;
  const std::string status = wantsRead && readReceiptsEnabled() ? "read" : "delivered";

  const std::string selfId = kandroVM_.selfId();
  const auto sent = storage_.receiptEvents(peer, selfId, std::nullopt);
  const std::optional<Date> mark = receiptMark(sent, selfId, status);
  if (mark && target->timestamp() <= *mark) return;

  const std::optional<std::string> eventId = client->sendReceipt(peer, *wireId, status);
  if (!eventId) return;
  auto row = store::MessageEvent::make(peer, *eventId, *wireId, selfId, "receipt", status,
                                       std::nullopt, false, clock_->now());
  storage_.recordReceipt(row);
  saveStore();
}

void AppViewModel::acknowledgeMedia(const std::string& fileId) {
  if (peeking_) return;
  const std::string selfId = kandroVM_.selfId();
  // The players announce the note by its file id: the note is the incoming
  // media row holding that file. A wire id given instead is still found.
  store::MessagePtr message;
  for (const store::MessagePtr& m : storage_.mediaMessages(fileId)) {
    if (isPlayableIncomingNote(*m) && m->messageId()) {
      message = m;
      break;
    }
  }
  if (!message) message = storage_.message(fileId);
  if (!message || !isPlayableIncomingNote(*message)) return;
  const std::optional<std::string> wire = receiptId(*message);
  if (!wire || wire->empty()) return;
  const std::string& wireId = *wire;
  store::ChatPtr chat = storage_.chat(message->chatId());
  if (!chat) return;
  const std::string peer = chat->peerKandroId();

  auto heard = store::MessageEvent::make(peer, "heard-" + wireId, wireId, selfId, "heard",
                                         std::nullopt, std::nullopt, false, clock_->now());
  if (storage_.insertEventIfNew(heard)) saveStore();
  if (markHeard_) markHeard_(wireId);

  if (!readReceiptsEnabled()) return;
  StateClient* client = kandroVM_.client();
  if (!client || chat->kind() != store::ChatKind::direct) return;
  for (const store::EventPtr& e : storage_.events(store::TargetMessageId{wireId})) {
    if (e->kind() == "receipt" && e->text() == "played" && e->senderKandroId() == selfId) return;
  }
  const std::optional<std::string> eventId = client->sendReceipt(peer, wireId, "played");
  if (!eventId) return;
  auto row = store::MessageEvent::make(peer, *eventId, wireId, selfId, "receipt", "played",
                                       std::nullopt, false, clock_->now());
  storage_.insertEventIfNew(row);
  saveStore();
}

void AppViewModel::applyReceiptEvent(const store::EventPtr& row, bool isOwn) {
  if (!storage_.insertEventIfNew(row)) return;
  if (store::MessagePtr target = storage_.message(row->targetMessageId())) {
    storage_.pruneReceipts(row, target->timestamp());
  }
  store::ChatPtr chat = storage_.chat(row->peerKandroId());
  if (!chat) {
    saveStore();
    return;
  }
  if (isOwn && row->text() == "read" && row->targetTimestamp() && chat->unreadCount() >= 1) {
    // Read on another device: only the messages after the read point stay
    // unread, and the count never grows here.
    const Date readPoint = *row->targetTimestamp();
    std::int64_t after = 0;
    for (const store::MessagePtr& m :
         storage_.messages(chat->id(), std::nullopt, chat->unreadCount() + 1)) {
      if (!m->isOutgoing() && m->timestamp() > readPoint) ++after;
    }
    chat->setUnreadCount(std::min(after, chat->unreadCount()));
  }
  noteChatChanged(chat->id());
}

void AppViewModel::storePlayedReceipt(const store::EventPtr& row) {
  if (!storage_.insertEventIfNew(row)) return;
  store::StoreChanges::Announced announced(storage_.announcements());
  saveStore();
}

void AppViewModel::onMessageSent(const std::string& messageId) {
  store::MessagePtr message = storage_.message(messageId);
  if (!message) return;
  if (!message->pendingSince() && !message->sendFailure()) return;
  message->setPendingSince(std::nullopt);
  message->setSendFailure(std::nullopt);
  store::StoreChanges::Announced announced(storage_.announcements());
  saveStore();
}

void AppViewModel::markSendFailed(const std::string& messageId, const std::string& code) {
  store::MessagePtr message = storage_.message(messageId);
  if (!message || !message->isOutgoing()) return;
  message->setSendFailure(code);
  store::StoreChanges::Announced announced(storage_.announcements());
  saveStore();
}

}  // namespace kandro::state
