#include "app/state/message_events.h"

#include "app/store/text_entity_json.h"

namespace kandro::state {
namespace {

// Event ids this device makes itself from a message's wire id. An id from the
// network in these forms would take the place of the local event (or be
// taken by it), so such events are refused.
bool isLocalEventId(const std::string& id) {
  return id.rfind("heard-", 0) == 0 || id.rfind("local-delete:", 0) == 0;
}

}  // namespace

void MessageEvents::onMessageEvent(const app::MessageEventPayload& event) {
  const std::string selfId = context_.host.selfId();
  const bool isOwn = event.sender == selfId;
  const std::string peer = isOwn ? event.target : event.sender;
  if (peer.empty() || peer == selfId) return;
  if (event.messageId.empty()) return;
  if (event.kind != "media" && context_.marks) (void)context_.marks->takeWaiting(event.messageId);
  if (isLocalEventId(event.messageId)) return;
  const Date timestamp = store::dateFromSeconds(static_cast<double>(event.ts) / 1000.0);

  store::EventPtr row;
  if (event.kind == "edit") {
    const auto& edit = event.body.edit;
    if (!edit || edit->messageId.empty()) return;
    row = store::MessageEvent::make(peer, event.messageId, edit->messageId, event.sender, "edit",
                                    edit->text, std::nullopt, false, timestamp);
    if (edit->entities && !edit->entities->empty()) {
      row->setEntitiesJSON(store::encodeTextEntities(*edit->entities));
    }
  } else if (event.kind == "reaction") {
    const auto& reaction = event.body.reaction;
    if (!reaction || reaction->messageId.empty() || reaction->emoji.empty()) return;
    row = store::MessageEvent::make(peer, event.messageId, reaction->messageId, event.sender,
                                    "reaction", std::nullopt, reaction->emoji,
                                    reaction->remove.value_or(false), timestamp);
  } else if (event.kind == "media") {
    if (event.body.media) media_.onMediaEvent(event, *event.body.media, peer, isOwn);
    return;
  } else if (event.kind == "receipt") {
    const auto& receipt = event.body.receipt;
    if (!receipt || receipt->messageId.empty()) return;
    const std::string& status = receipt->status;
    if (status != "played" && status != "delivered" && status != "read") return;
    auto r = store::MessageEvent::make(peer, event.messageId, receipt->messageId, event.sender,
                                       "receipt", status, std::nullopt, false, timestamp);
    if (status == "played") {
      receipts_.storePlayedReceipt(r);
    } else {
      receipts_.applyReceiptEvent(r, isOwn);
    }
    return;
  } else {
    return;
  }

  if (!context_.storage.events().insertEventIfNew(row)) return;
  store::ChatPtr chat = context_.storage.chats().chat(peer);
  if (!chat) {
    context_.storage.saveChanges();
    return;
  }
  if (store::MessagePtr target =
          context_.storage.messages().message(chat->id(), row->targetMessageId())) {
    context_.storage.events().applyStoredEvents(*target, context_.host.selfId());
  }
  if (!isOwn && row->kind() == "reaction" && !row->remove() && !screen_.isChatOnScreen(*chat) &&
      !catchUp_.firstSync()) {
    chat->setUnreadCount(chat->unreadCount() + 1);
  }
  context_.storage.saveChanges();
}

}  // namespace kandro::state
