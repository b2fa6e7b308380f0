#include "app/chat/detail/chat_screen_encryption.h"

#include "app/chat/detail/screen_chat.h"

namespace kandro::chat {

ChatScreenEncryption::ChatScreenEncryption(const ScreenChat& screen, QObject* parent,
                                           ChatEncryptionFeed& feed, const ChatScreenList& list)
    : QObject(parent), screen_(screen), feed_(feed), list_(list) {}

void ChatScreenEncryption::onDeviceStateChanged() {
  const QString state = source() ? source()->deviceState() : QString();
  if (list_.onScreen() && state != refreshedForState_) refreshPeerState();
}

void ChatScreenEncryption::refreshPeerState() {
  ChatEncryption* source = feed_.source();
  refreshedForState_ = source ? source->deviceState() : QString();
  const store::ChatPtr& chat = screen_.chat();
  if (!source || !chat || chat->kind() != store::ChatKind::direct) return;
  source->refreshPeerState(QString::fromStdString(chat->peerKandroId()));
}

}  // namespace kandro::chat
