// AppViewModel: placeholders of messages waiting for their keys, and files
// the server announces.
#include "app/state/app_view_model.h"

namespace kandro::state {

using Kind = store::KandroChatMessage::MessageKind;
using FileState = store::KandroChatMessage::FileState;

void AppViewModel::handleWaitingMessage(const std::string& sender, const std::string& target,
                                        const std::string& messageId, std::int64_t ts) {
  const bool isOwn = sender == kandroVM_.selfId();
  const std::string peer = isOwn ? target : sender;
  if (peer.empty() || peer == kandroVM_.selfId()) return;
  if (messageId.empty()) return;
  store::ChatPtr chat = storage_.ensureChat(peer);
  if (!chat) return;
  if (storage_.message(chat->id(), messageId)) return;

  auto row = store::KandroChatMessage::make(store::Uuid::random(), chat->id(), Kind::text, sender,
                                            isOwn, FileState::idle, timestampFromMillis(ts));
  row->setBody(std::string());
  row->setMessageId(messageId);
  // Announced once the chat is listed with it.
  store::StoreChanges::Gathered announced(storage_.announcements());
  // A failed save keeps the row pending; the store reports it and retries.
  (void)storage_.insertMessage(row, *chat, true);
  if (!isOwn && !isChatOnScreen(*chat) && !firstSync_) {
    chat->setUnreadCount(chat->unreadCount() + 1);
  }
  saveStore();
  reloadChats();
}

void AppViewModel::handleFileAvailable(const std::string& sender, const std::string& fileId,
                                       const std::string& fileName, std::int64_t size,
                                       const std::string& recipient) {
  // The user's own file from another device names its addressee; a file
  // sent to the user names no one, or names the user (the service marks
  // whom each announcement is for) and then is the sender's.
  const bool isOwn = !recipient.empty() && recipient != kandroVM_.selfId();
  const std::string peer = isOwn ? recipient : sender;
  // Filed like a message: no chat without a peer, and none with oneself.
  if (peer.empty() || peer == kandroVM_.selfId()) return;
  store::ChatPtr chat = storage_.ensureChat(peer);
  if (!chat) return;
  if (!fileId.empty()) {
    if (storage_.message(chat->id(), fileId)) return;
    if (storage_.message(chat->id(), "upload-" + fileId)) return;
  }

  auto row = store::KandroChatMessage::make(store::Uuid::random(), chat->id(), Kind::fileNotif,
                                            sender, isOwn, FileState::idle, clock_->now());
  row->setFileName(fileName);
  row->setFileSize(size);
  row->setFileId(fileId);
  // Announced once the chat is listed with it.
  store::StoreChanges::Gathered announced(storage_.announcements());
  // A failed save keeps the row pending; the store reports it and retries.
  (void)storage_.insertMessage(row, *chat, true);
  const bool onScreen = isChatOnScreen(*chat);
  if (!isOwn && !onScreen && !firstSync_) chat->setUnreadCount(chat->unreadCount() + 1);
  saveStore();
  if (!isOwn) {
    if (!chat->contactId() && unknownSenders_.insert(sender).second) emit unknownSendersChanged();
    if (!chat->isMuted() && !catchingUp_ && !firstSync_) {
      kandroVM_.playMessageSound(chat->id(), onScreen);
    }
  }
  reloadChats();
}

}  // namespace kandro::state
