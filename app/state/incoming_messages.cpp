#include "app/state/incoming_messages.h"

#include "app/store/forwarded_origin.h"
#include "app/store/quoted_message_payload.h"
#include "app/store/structured_message_text.h"

namespace kandro::state {

using Kind = store::KandroChatMessage::MessageKind;
using FileState = store::KandroChatMessage::FileState;

IncomingMessages::IncomingMessages(StateContext& context, const ScreenState& screen,
                                   const HistoryCatchUp& catchUp, PeerStatusStore& peerStatus,
                                   Receipts& receipts, Hooks hooks, QObject* parent)
    : QObject(parent),
      context_(context),
      screen_(screen),
      catchUp_(catchUp),
      peerStatus_(peerStatus),
      receipts_(receipts),
      hooks_(std::move(hooks)) {}

void IncomingMessages::noteUnknownSender(const store::Chat& chat, const std::string& sender) {
  if (!chat.contactId() && unknownSenders_.insert(sender).second) emit unknownSendersChanged();
}

void IncomingMessages::noteIncoming(store::Chat& chat, const std::string& sender, Date timestamp,
                                    bool replaced) {
  peerStatus_.noteMessage(sender);
  const bool onScreen = screen_.isChatOnScreen(chat);
  receipts_.scheduleReceipts(chat, onScreen);
  if (!onScreen && !catchUp_.firstSync() && !replaced) chat.setUnreadCount(chat.unreadCount() + 1);
  noteUnknownSender(chat, sender);
  const double age =
      store::secondsSince1970(context_.clock->now()) - store::secondsSince1970(timestamp);
  if (!chat.isMuted() && !catchUp_.firstSync() && !replaced &&
      (!catchUp_.catchingUp() || age < kCatchUpSoundSeconds)) {
    context_.host.playMessageSound(chat.id(), onScreen);
  }
}

void IncomingMessages::handleIncomingMessage(const std::string& sender, const std::string& target,
                                             const std::string& messageId, const std::string& body,
                                             std::int64_t ts,
                                             const std::vector<store::TextEntity>& entities) {
  const bool isOwn = sender == context_.host.selfId();
  const std::string peer = isOwn ? target : sender;
  if (peer.empty() || peer == context_.host.selfId()) return;

  store::ChatPtr chat = context_.storage.chats().ensureChat(peer);
  if (!chat) return;
  const bool replaced = dropWaitingPlaceholder(messageId, *chat);
  if (isOwn && !replaced && !messageId.empty() && context_.storage.messages().message(messageId))
    return;
  if (!messageId.empty() && context_.storage.messages().message(chat->id(), messageId)) return;
  const Date timestamp = context_.timestampFromMillis(ts);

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
  (void)context_.storage.messages().insertMessage(row, *chat, false);
  context_.storage.events().applyStoredEvents(*row, context_.host.selfId());
  context_.storage.events().applyStoredReceipts(*row);

  if (!isOwn) noteIncoming(*chat, sender, timestamp, replaced);
  // One that took a waiting placeholder's place is notified too: the
  // placeholder had no text and showed none, so this is the first the
  // person can read of it (the first message of a new conversation often
  // comes this way).
  if (!isOwn) notifyArrival(*chat, *row);
  hooks_.chatChanged(chat->id());
}

void IncomingMessages::handleWaitingMessage(const std::string& sender, const std::string& target,
                                            const std::string& messageId, std::int64_t ts) {
  const bool isOwn = sender == context_.host.selfId();
  const std::string peer = isOwn ? target : sender;
  if (peer.empty() || peer == context_.host.selfId()) return;
  if (messageId.empty()) return;
  store::ChatPtr chat = context_.storage.chats().ensureChat(peer);
  if (!chat) return;
  if (context_.storage.messages().message(chat->id(), messageId)) return;

  auto row =
      store::KandroChatMessage::make(store::Uuid::random(), chat->id(), Kind::text, sender, isOwn,
                                     FileState::idle, context_.timestampFromMillis(ts));
  row->setBody(std::string());
  row->setMessageId(messageId);
  (void)context_.storage.messages().insertMessage(row, *chat, false);
  if (!isOwn && !screen_.isChatOnScreen(*chat) && !catchUp_.firstSync()) {
    chat->setUnreadCount(chat->unreadCount() + 1);
  }
  // One save of the row and its chat; a failed one keeps them pending, the
  // store reports it and retries.
  context_.storage.saveChanges();
  hooks_.reloadChats();
}

void IncomingMessages::handleFileAvailable(const std::string& sender, const std::string& fileId,
                                           const std::string& fileName, std::int64_t size,
                                           const std::string& recipient) {
  // The user's own file from another device names its addressee; a file
  // sent to the user names no one, or names the user (the service marks
  // whom each announcement is for) and then is the sender's.
  const bool isOwn = !recipient.empty() && recipient != context_.host.selfId();
  const std::string peer = isOwn ? recipient : sender;
  // Filed like a message: no chat without a peer, and none with oneself.
  if (peer.empty() || peer == context_.host.selfId()) return;
  store::ChatPtr chat = context_.storage.chats().ensureChat(peer);
  if (!chat) return;
  if (!fileId.empty()) {
    if (context_.storage.messages().message(chat->id(), fileId)) return;
    if (context_.storage.messages().message(chat->id(), "upload-" + fileId)) return;
  }

  auto row = store::KandroChatMessage::make(store::Uuid::random(), chat->id(), Kind::fileNotif,
                                            sender, isOwn, FileState::idle, context_.clock->now());
  row->setFileName(fileName);
  row->setFileSize(size);
  row->setFileId(fileId);
  (void)context_.storage.messages().insertMessage(row, *chat, false);
  const bool onScreen = screen_.isChatOnScreen(*chat);
  if (!isOwn && !onScreen && !catchUp_.firstSync()) chat->setUnreadCount(chat->unreadCount() + 1);
  // One save of the row and its chat; a failed one keeps them pending, the
  // store reports it and retries.
  context_.storage.saveChanges();
  if (!isOwn) {
    noteUnknownSender(*chat, sender);
    if (!chat->isMuted() && !catchUp_.catchingUp() && !catchUp_.firstSync()) {
      context_.host.playMessageSound(chat->id(), onScreen);
    }
    notifyFileLater(chat, row);
  }
  hooks_.reloadChats();
}

void IncomingMessages::notifyArrival(const store::Chat& chat, const store::KandroChatMessage& row) {
  if (catchUp_.firstSync() || chat.isMuted() || !hooks_.notifyArrival) return;
  hooks_.notifyArrival(chat, row);
}

void IncomingMessages::notifyFileLater(const store::ChatPtr& chat, const store::MessagePtr& row) {
  if (catchUp_.firstSync() || chat->isMuted() || !hooks_.notifyArrival) return;
  const store::Uuid id = row->id();
  pendingFileNotices_[id] = context_.clock->after(kFileNoticeGraceSeconds, [this, id, chat, row] {
    // The message of a picture or video removed the row and was
    // notified itself.
    if (!row->isDeleted() && !chat->isDeleted()) notifyArrival(*chat, *row);
    pendingFileNotices_.erase(id);
  });
}

bool IncomingMessages::dropWaitingPlaceholder(const std::string& messageId,
                                              const store::Chat& chat) {
  if (messageId.empty() || !context_.marks) return false;
  if (!context_.marks->takeWaiting(messageId)) return false;
  context_.storage.messages().removeMessage(chat.id(), messageId);
  return true;
}

}  // namespace kandro::state
