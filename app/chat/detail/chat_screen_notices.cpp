// The notices of the open chat: the closed-room line with its join offer,
// the unknown-sender and keys-changed banners.
#include "app/chat/detail/chat_screen_notices.h"

#include <QPointer>

#include "app/chat/detail/chat_encryption.h"
#include "app/chat/detail/chat_notices.h"
#include "app/chat/detail/chat_screen_capabilities.h"
#include "app/chat/detail/chat_screen_header.h"
#include "app/chat/detail/screen_chat.h"
#include "app/texts/localized.h"

namespace kandro::chat {

ChatScreenNotices::ChatScreenNotices(const ScreenChat& screen, QObject* parent,
                                     ChatEncryptionFeed& encryption, const ChatScreenHeader& header,
                                     const ChatScreenCapabilities& capabilities)
    : QObject(parent),
      screen_(screen),
      encryption_(encryption),
      header_(header),
      capabilities_(capabilities) {}

void ChatScreenNotices::reset() {
  rejoining_ = false;
  rejoinError_.reset();
  showUnknownSenderBanner_ = true;
  showCreateContactSheet_ = false;
}

QString ChatScreenNotices::closedRoomText() const {
  const store::ChatPtr& chat = screen_.chat();
  if (!chat || !chat->groupState()) return {};
  return chat::closedRoomText(chat->kind(), *chat->groupState());
}

bool ChatScreenNotices::rejoinOffered() const {
  const store::ChatPtr& chat = screen_.chat();
  return chat && chat::rejoinOffered(chat->kind(), chat->groupState(), chat->groupAccess());
}

QString ChatScreenNotices::rejoinError() const {
  return QString::fromStdString(rejoinError_.value_or(""));
}

void ChatScreenNotices::rejoin() {
  const store::ChatPtr& chat = screen_.chat();
  if (!chat || rejoining_) return;
  rejoining_ = true;
  rejoinError_.reset();
  emit rejoinChanged();
  ScreenRooms* service = screen_.roomsService();
  QPointer<ChatScreenNotices> weak(this);
  auto done = [weak](std::optional<QString> failure) {
    if (!weak) return;
    weak->rejoining_ = false;
    if (failure) weak->rejoinError_ = failure->toStdString();
    emit weak->rejoinChanged();
  };
  if (!service) {
    done(localized("Groups are not available"));
    return;
  }
  service->rejoinRoom(chat->peerKandroId(), std::move(done));
}

bool ChatScreenNotices::unknownSenderBannerShown() const {
  const store::ChatPtr& chat = screen_.chat();
  if (!chat) return false;
  return chat::unknownSenderBannerShown(
      UnknownSenderInputs{chat->kind(), chat->contactId().has_value(), capabilities_.connected(),
                          showUnknownSenderBanner_, header_.peerDeleted()});
}

QString ChatScreenNotices::unknownSenderText() const {
  return localizedWith("User %@ is not in your contacts", screen_.peerId());
}

bool ChatScreenNotices::keysChangedShown() const {
  const store::ChatPtr& chat = screen_.chat();
  ChatEncryption* encryption = encryption_.source();
  if (!chat || !encryption) return false;
  return chat::keysChangedShown(chat->kind(), chat->peerKandroId(), encryption->changedPeers());
}

QString ChatScreenNotices::keysChangedText() const {
  return localizedWith("%@'s encryption keys changed.", header_.title());
}

void ChatScreenNotices::setShowCreateContactSheet(bool v) {
  if (showCreateContactSheet_ == v) return;
  showCreateContactSheet_ = v;
  emit bannersChanged();
}

void ChatScreenNotices::dismissUnknownSender() {
  if (!showUnknownSenderBanner_) return;
  showUnknownSenderBanner_ = false;
  emit bannersChanged();
}

void ChatScreenNotices::acknowledgeKeysChanged() {
  ChatEncryption* encryption = encryption_.source();
  if (screen_.chat() && encryption) encryption->acknowledgeChangedKeys(screen_.peerId());
}

}  // namespace kandro::chat
