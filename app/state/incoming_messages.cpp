// AppViewModel: one-to-one text messages from peers and the user's own
// messages from other devices.
#include "app/state/app_view_model.h"
#include "app/store/forwarded_origin.h"
#include "app/store/quoted_message_payload.h"
#include "app/store/structured_message_text.h"

namespace kandro::state {

using Kind = store::KandroChatMessage::MessageKind;
using FileState = store::KandroChatMessage::FileState;

void AppViewModel::noteIncoming(store::Chat& chat, const std::string& sender, Date timestamp,
                                bool replaced) {
  peerStatus_->noteMessage(sender);
  const bool onScreen = isChatOnScreen(chat);
  scheduleReceipts(chat, onScreen);
  if (!onScreen && !firstSync_ && !replaced) chat.setUnreadCount(chat.unreadCount() + 1);
  if (!chat.contactId() && unknownSenders_.insert(sender).second) emit unknownSendersChanged();
  const double age = store::secondsSince1970(clock_->now()) - store::secondsSince1970(timestamp);
  if (!chat.isMuted() && !firstSync_ && !replaced && (!catchingUp_ || age < kCatchUpSoundSeconds)) {
    kandroVM_.playMessageSound(chat.id(), onScreen);
  }
}

void AppViewModel::handleIncomingMessage(const std::string& sender, const std::string& target,
                                         const std::string& messageId, const std::string& body,
                                         std::int64_t ts,
                                         const std::vector<store::TextEntity>& entities) {
  const bool isOwn = sender == kandroVM_.selfId();
  const std::string peer = isOwn ? target : sender;
  if (peer.empty() || peer == kandroVM_.selfId()) return;

  store::ChatPtr chat = storage_.ensureChat(peer);
  if (!chat) return;
  const bool replaced = dropWaitingPlaceholder(messageId, *chat);
  if (isOwn && !replaced && !messageId.empty() && storage_.message(messageId)) return;
  if (!messageId.empty() && storage_.message(chat->id(), messageId)) return;
  const Date timestamp = timestampFromMillis(ts);

  std::string text = body;
  std::optional<std::string> actionsJSON;
  if (auto card = store::actionCardText(body)) {
    text = card->text;
    actionsJSON = card->actionsJSON;
  } else if (auto reply = store::actionReplyText(body)) {
    text = *reply;
  } else if (auto report = store::reportCardText(body)) {
    text = *report;
  }
  store::ForwardedMessagePayload::Unwrapped unwrapped =
      store::ForwardedMessagePayload::unwrap(text);
  std::optional<std::string> quotedJSON;
  if (!unwrapped.forward) {
    store::QuotedMessagePayload::Parsed quote = store::QuotedMessagePayload::parse(text);
    text = std::move(quote.text);
    quotedJSON = store::QuoteItem::encodeList(quote.items);
  } else {
    text = unwrapped.text;
  }

  auto row = store::KandroChatMessage::make(store::Uuid::random(), chat->id(), Kind::text, sender,
                                            isOwn, FileState::idle, timestamp);
  row->setBody(text);
  if (!messageId.empty()) row->setMessageId(messageId);
  if (const auto& f = unwrapped.forward) {
    store::setForwardedOrigin(*row, *f);
  } else {
    row->setEntities(entities);
  }
  row->setQuotedJSON(quotedJSON);
  row->setActionsJSON(actionsJSON);
  // Without a save this cannot fail; the next save writes the row.
  (void)storage_.insertMessage(row, *chat, false);
  storage_.applyStoredEvents(*row, kandroVM_.selfId());
  storage_.applyStoredReceipts(*row);

  if (!isOwn) noteIncoming(*chat, sender, timestamp, replaced);
  // A new message may show a notification (the hook knows whether the
  // window is in front). One that took a waiting placeholder's place shows
  // it too: the placeholder had no text and showed none, so this is the
  // first the person can read of it (the first message of a new
  // conversation often comes this way).
  if (!isOwn && !firstSync_ && !chat->isMuted() && notifyIncoming_) {
    notifyIncoming_(chat->title(), text, "", sender);
  }
  noteChatChanged(chat->id());
}

}  // namespace kandro::state
