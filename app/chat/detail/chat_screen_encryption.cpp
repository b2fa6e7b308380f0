#include "app/chat/detail/chat_screen_encryption.h"

#include "app/chat/detail/chat_detail_state.h"

namespace kandro::chat {

ChatScreenEncryption::ChatScreenEncryption(ChatDetailState& screen)
    : QObject(&screen), screen_(screen) {}

void ChatScreenEncryption::setSource(std::shared_ptr<ChatEncryption> source) {
  for (const auto& c : watches_) disconnect(c);
  watches_.clear();
  source_ = std::move(source);
  ChatScreenCapabilities* capabilities = screen_.capabilities();
  if (source_) {
    watches_.push_back(connect(source_.get(), &ChatEncryption::deviceStateChanged, this,
                               &ChatScreenEncryption::onDeviceStateChanged));
    watches_.push_back(connect(source_.get(), &ChatEncryption::peerStatesChanged, capabilities,
                               &ChatScreenCapabilities::recompute));
    watches_.push_back(connect(source_.get(), &ChatEncryption::changedPeersChanged,
                               screen_.notices(), &ChatScreenNotices::bannersChanged));
  }
  capabilities->recompute();
}

void ChatScreenEncryption::onDeviceStateChanged() {
  const QString state = source_ ? source_->deviceState() : QString();
  if (screen_.list()->onScreen() && state != refreshedForState_) refreshPeerState();
  screen_.capabilities()->recompute();
}

void ChatScreenEncryption::refreshPeerState() {
  refreshedForState_ = source_ ? source_->deviceState() : QString();
  const store::ChatPtr& chat = screen_.chat();
  if (!source_ || !chat || chat->kind() != store::ChatKind::direct) return;
  source_->refreshPeerState(QString::fromStdString(chat->peerKandroId()));
}

}  // namespace kandro::chat
