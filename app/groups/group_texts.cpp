// GroupMessages: plain group and channel texts become stored messages, one row
// per wire id.
#include "app/client/callback_payloads.h"
#include "app/groups/group_messages.h"
#include "app/groups/group_service.h"
#include "app/store/forwarded_origin.h"
#include "app/store/quoted_message_payload.h"
#include "app/store/structured_message_text.h"

namespace kandro::groups {

GroupMessages::GroupMessages(GroupService& groups, GroupContext& context)
    : groups_(groups), context_(context) {}

GroupMessages::~GroupMessages() = default;

void GroupMessages::noteActivity(store::Chat& chat, const store::KandroChatMessage& row,
                                 bool replay) {
  const store::Date at = row.timestamp();
  if (!chat.lastMessageAt() || *chat.lastMessageAt() < at) chat.setLastMessageAt(at);
  if (row.isOutgoing()) return;
  if (groups_.sync().pagingHistory().count(chat.peerKandroId()) > 0) return;
  if (!(context_.hooks.isOnScreen && context_.hooks.isOnScreen(chat)))
    chat.setUnreadCount(chat.unreadCount() + 1);
  if (!replay && !chat.isMuted() && context_.hooks.onIncomingSound)
    context_.hooks.onIncomingSound(chat);
  // A channel's own posts come back as the channel's, not as outgoing rows.
  if (!replay && !chat.isMuted() && row.senderKandroId() != context_.selfId() &&
      context_.hooks.onIncomingMessage) {
    context_.hooks.onIncomingMessage(chat, row);
  }
  if (context_.hooks.onChatsChanged) context_.hooks.onChatsChanged();
}

void GroupMessages::handleText(store::Chat& chat, const app::GroupNotice& notice,
                               const std::string& sender, store::Date date, bool replay) {
  if (!notice.messageId) return;
  const std::string& wireId = *notice.messageId;
  const std::uint64_t seq = notice.seq.value_or(0);

  if (store::MessagePtr existing = context_.storage.messages().message(chat.id(), wireId)) {
    // Only the row's own sender can confirm it: a notice of someone else
    // under a known id is a copy or a forgery and changes nothing.
    if (seq == 0 || existing->senderKandroId() != sender) return;
    existing->setSeq(static_cast<std::int64_t>(seq));
    existing->setPendingSince(std::nullopt);
    existing->setTimestamp(date);
    return;
  }
  if (context_.storage.events().deletionInfo(wireId, sender)) return;

  const std::string me = context_.selfId();
  const bool outgoing = chat.kind() == store::ChatKind::group && !me.empty() && sender == me;
  std::string text = notice.text.value_or(std::string());
  std::optional<std::string> actions;
  if (auto card = store::actionCardText(text)) {
    text = card->text;
    actions = card->actionsJSON;
  } else if (auto reply = store::actionReplyText(text)) {
    text = *reply;
  }

  auto row = store::KandroChatMessage::make(
      store::Uuid::random(), chat.id(), store::KandroChatMessage::MessageKind::text, sender,
      outgoing, store::KandroChatMessage::FileState::idle, date);
  store::ForwardedMessagePayload::Unwrapped unwrapped =
      store::ForwardedMessagePayload::unwrap(text);
  if (unwrapped.forward) {
    row->setBody(unwrapped.text);
    store::setForwardedOrigin(*row, *unwrapped.forward);
  } else {
    store::QuotedMessagePayload::Parsed quote = store::QuotedMessagePayload::parse(text);
    row->setBody(quote.text);
    row->setQuotedJSON(store::QuoteItem::encodeList(quote.items));
  }
  row->setMessageId(wireId);
  row->setActionsJSON(actions);
  if (seq != 0) row->setSeq(static_cast<std::int64_t>(seq));
  if (notice.entities && !notice.entities->empty()) {
    row->setEntities(*notice.entities);
  }
  context_.storage.context().insert(row);
  context_.storage.events().applyStoredEvents(*row, me);
  noteActivity(chat, *row, replay);
}

}  // namespace kandro::groups
