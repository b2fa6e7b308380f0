// StoredEvents: receipts, stored edits and deletion tombstones.
#include "app/store/storage_service.h"

namespace kandro::store {
namespace {

using Kind = KandroChatMessage::MessageKind;

// Edits by the author count up to this long after the message.
constexpr double kEditWindowSeconds = 86400.0;

}  // namespace

bool StoredEvents::recordReceipt(const EventPtr& receipt) {
  if (!insertEventIfNew(receipt)) return false;
  if (MessagePtr target = store_.messages().message(receipt->targetMessageId())) {
    pruneReceipts(receipt, target->timestamp());
  }
  return true;
}

void StoredEvents::pruneReceipts(const EventPtr& receipt, Date targetTimestamp) {
  receipt->setTargetTimestamp(targetTimestamp);
  auto list = receiptEvents(receipt->peerKandroId(), receipt->senderKandroId(), receipt->text());
  for (const EventPtr& r : list) {
    if (r == receipt || r->id() == receipt->id()) continue;
    if (r->text() != receipt->text()) continue;
    if (!r->targetTimestamp()) continue;
    if (*r->targetTimestamp() <= targetTimestamp) {
      store_.context().remove(r);
      continue;
    }
    // A receipt of the same sender and status already stands for a later
    // message: this one adds nothing.
    store_.context().remove(receipt);
    return;
  }
}

void StoredEvents::applyStoredReceipts(const KandroChatMessage& message) {
  if (!message.messageId()) return;
  for (const EventPtr& e : events(TargetMessageId{*message.messageId()})) {
    if (e->isDeleted()) continue;
    if (e->kind() == "receipt" && !e->targetTimestamp() && e->text() != "played") {
      pruneReceipts(e, message.timestamp());
    }
  }
}

bool StoredEvents::applyStoredEvents(KandroChatMessage& message, const std::string& selfId) {
  const auto kind = message.kind();
  if (kind != Kind::text && kind != Kind::post && kind != Kind::media) return false;
  if (message.forwardedOriginalMessageId()) return false;
  if (!message.messageId()) return false;
  const std::string& author = message.isOutgoing() ? selfId : message.senderKandroId();
  ChatPtr chat = store_.chats().chat(message.chatId());
  const bool inChannel = chat && chat->kind() == ChatKind::channel;
  const Date editLimit = message.timestamp() + Seconds(kEditWindowSeconds);

  std::vector<EventPtr> edits;
  for (const EventPtr& e : events(TargetMessageId{*message.messageId()})) {
    if (e->kind() != "edit" || !e->text()) continue;
    // Only an edit that came through this message's own chat: a wire id is
    // chosen by its sender, so another room may name the same one.
    if (chat && e->peerKandroId() != chat->peerKandroId()) continue;
    if (!inChannel && (e->senderKandroId() != author || e->timestamp() > editLimit)) continue;
    edits.push_back(e);
  }

  bool result = false;
  if (kind == Kind::post) {
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
      if ((*it)->mediaJSON()) {
        result = store_.posts().syncPostAttachments(message, *(*it)->mediaJSON());
        break;
      }
    }
  }
  if (edits.empty()) return result;
  const EventPtr& latest = edits.back();
  if (!message.editedAt() || latest->timestamp() > *message.editedAt()) {
    message.setBody(latest->text());
    message.setEntitiesJSON(latest->entitiesJSON());
    message.setEditedAt(latest->timestamp());
    return true;
  }
  return result;
}

bool StoredEvents::deletionCounts(const std::string& deleterId,
                                  const std::optional<std::string>& role,
                                  const std::string& authorId) {
  if (role == "local" || role == "owner" || role == "admin") return true;
  return deleterId == authorId;
}

bool StoredEvents::deletionInfo(const std::string& messageId, const std::string& authorId) {
  for (const EventPtr& e : events(TargetMessageId{messageId})) {
    if (e->kind() != "delete") continue;
    if (deletionCounts(e->senderKandroId(), e->text(), authorId)) return true;
  }
  return false;
}

}  // namespace kandro::store
