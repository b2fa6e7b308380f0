// The notices of the open chat (the closed-room line with its join offer,
// the unknown-sender and keys-changed banners) and the screen's return from
// the background.
#include <QPointer>

#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/chat/detail/chat_notices.h"
#include "app/chat/localized.h"
#include "app/profile/profile_store.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

store::StorageService& ChatDetailState::storage() const {
  return storage_ != nullptr ? *storage_ : store::StorageService::shared();
}

ScreenRooms* ChatDetailState::roomsService() const {
  if (rooms_) return rooms_;
  return appVM() ? dynamic_cast<ScreenRooms*>(appVM()->groupHost()) : nullptr;
}

ChannelReactionsPort* ChatDetailState::channelCounts() const {
  ScreenRooms* rooms = roomsService();
  return rooms ? rooms->channelReactions() : nullptr;
}

void ChatDetailState::onChatDeleted(const QString& chatId) {
  const auto id = store::Uuid::parse(chatId.toStdString());
  if (id && chat_ && *id == chat_->id()) emit dismissRequested();
}

QString ChatDetailState::closedRoomText() const {
  if (!chat_ || !chat_->groupState()) return {};
  return chat::closedRoomText(chat_->kind(), *chat_->groupState());
}

bool ChatDetailState::rejoinOffered() const {
  return chat_ && chat::rejoinOffered(chat_->kind(), chat_->groupState(), chat_->groupAccess());
}

bool ChatDetailState::connected() const { return vm() && vm()->connected(); }

QString ChatDetailState::rejoinError() const {
  return QString::fromStdString(screen_.rejoinError.value_or(""));
}

void ChatDetailState::rejoin() {
  if (!chat_ || screen_.rejoining) return;
  screen_.rejoining = true;
  screen_.rejoinError.reset();
  emit rejoinChanged();
  ScreenRooms* service = roomsService();
  QPointer<ChatDetailState> weak(this);
  auto done = [weak](std::optional<QString> failure) {
    if (!weak) return;
    weak->screen_.rejoining = false;
    if (failure) weak->screen_.rejoinError = failure->toStdString();
    emit weak->rejoinChanged();
  };
  if (!service) {
    done(localized("Groups are not available"));
    return;
  }
  service->rejoinRoom(chat_->peerKandroId(), std::move(done));
}

bool ChatDetailState::unknownSenderBannerShown() const {
  if (!chat_) return false;
  return chat::unknownSenderBannerShown(
      UnknownSenderInputs{chat_->kind(), chat_->contactId().has_value(), connected(),
                          screen_.showUnknownSenderBanner, header_->peerDeleted()});
}

QString ChatDetailState::unknownSenderText() const {
  return localizedWith("User %@ is not in your contacts", peerId());
}

bool ChatDetailState::keysChangedShown() const {
  if (!chat_ || !encryption_) return false;
  return chat::keysChangedShown(chat_->kind(), chat_->peerKandroId(), encryption_->changedPeers());
}

QString ChatDetailState::keysChangedText() const {
  return localizedWith("%@'s encryption keys changed.", header_->title());
}

void ChatDetailState::setShowCreateContactSheet(bool v) {
  if (screen_.showCreateContactSheet == v) return;
  screen_.showCreateContactSheet = v;
  emit bannersChanged();
}

void ChatDetailState::dismissUnknownSender() {
  if (!screen_.showUnknownSenderBanner) return;
  screen_.showUnknownSenderBanner = false;
  emit bannersChanged();
}

void ChatDetailState::acknowledgeKeysChanged() {
  if (chat_ && encryption_) encryption_->acknowledgeChangedKeys(peerId());
}

void ChatDetailState::applicationActivated() {
  markChatRead();
  if (chat_ && appVM()) appVM()->startPresencePolling(*chat_);
}

void ChatDetailState::returnedToScreen(int rowsShown) {
  applicationActivated();
  if (!chat_) return;
  store::FetchDescriptor<store::KandroChatMessage> d;
  d.predicate = store::message_col::chatId == chat_->id();
  const auto stored = storage().context().fetchCount(d);
  const std::int64_t count = stored.ok() ? *stored : -1;
  logActivity(
      QStringLiteral("[Chat] back on screen: %1 rows shown, %2 stored").arg(rowsShown).arg(count));
}

void ChatDetailState::wentToBackground() {
  if (chat_ && appVM()) appVM()->stopChatSignals(*chat_);
}

void ChatDetailState::recordingChanged(bool recording, const QString& kind) {
  if (!chat_ || !appVM()) return;
  if (!recording) {
    appVM()->stopRecordingSignal(chat_->peerKandroId());
    return;
  }
  const auto activity = kind == QLatin1String("voice") ? app::PeerActivity::recordingAudio
                                                       : app::PeerActivity::recordingVideo;
  appVM()->startRecordingSignal(activity, chat_->peerKandroId());
}

}  // namespace kandro::chat
