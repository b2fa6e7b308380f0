#include "app/chat/settings/chat_settings_model.h"

#include "app/chat/localized.h"

namespace kandro::chat {

SettingsTiles settingsTiles(const store::Chat& chat, bool connected, bool peerDeleted) {
  SettingsTiles tiles;
  tiles.callsLive = !peerDeleted;
  tiles.callsEnabled = !peerDeleted && connected && !chat.peerKandroId().empty();
  if (chat.isMuted()) {
    tiles.muteSymbol = QStringLiteral("bell.slash.fill");
    tiles.muteTitle = localized("unmute");
  } else {
    tiles.muteSymbol = QStringLiteral("bell.fill");
    tiles.muteTitle = localized("mute");
  }
  if (chat.contactId()) {
    tiles.contactSymbol = QStringLiteral("person.fill");
    tiles.contactTitle = localized("edit");
  } else {
    tiles.contactSymbol = QStringLiteral("person.crop.circle.badge.plus");
    tiles.contactTitle = localized("add");
  }
  return tiles;
}

ChatSettingsModel::ChatSettingsModel(QObject* parent) : QObject(parent) {}

void ChatSettingsModel::setAppViewModel(QObject* appVM) {
  auto* real = qobject_cast<state::AppViewModel*>(appVM);
  if (real == appVM_.data()) return;
  disconnect(chatsWatch_);
  appVM_ = real;
  if (appVM_) {
    chatsWatch_ = connect(appVM_.data(), &state::AppViewModel::chatsChanged, this,
                          &ChatSettingsModel::reloadChat);
  }
  reloadChat();
  emit modelsChanged();
}

void ChatSettingsModel::setChatId(const QString& id) {
  if (id == chatId_) return;
  chatId_ = id;
  reloadChat();
}

void ChatSettingsModel::setConnected(bool connected) {
  if (connected == connected_) return;
  connected_ = connected;
  emit chatChanged();
}

void ChatSettingsModel::setPeerDeleted(bool deleted) {
  if (deleted == peerDeleted_) return;
  peerDeleted_ = deleted;
  emit chatChanged();
}

void ChatSettingsModel::reloadChat() {
  chat_.reset();
  const auto id = store::Uuid::parse(chatId_.toStdString());
  if (id && appVM_) {
    for (const auto& chat : appVM_->chats()) {
      if (chat && chat->id() == *id) {
        chat_ = chat;
        break;
      }
    }
  }
  emit chatChanged();
}

SettingsTiles ChatSettingsModel::tiles() const {
  if (!chat_) return {};
  return settingsTiles(*chat_, connected_, peerDeleted_);
}

QString ChatSettingsModel::title() const {
  return chat_ ? QString::fromStdString(chat_->title()) : QString();
}

QString ChatSettingsModel::peerId() const {
  return chat_ ? QString::fromStdString(chat_->peerKandroId()) : QString();
}

bool ChatSettingsModel::showsPeerId() const {
  return chat_ && chat_->title() != chat_->peerKandroId();
}

QString ChatSettingsModel::initial() const {
  const QString t = title();
  return t.isEmpty() ? QString() : QString(t.front());
}

bool ChatSettingsModel::isDirect() const {
  return chat_ && chat_->kind() == store::ChatKind::direct;
}

QString ChatSettingsModel::contactId() const {
  if (!chat_ || !chat_->contactId()) return {};
  return QString::fromStdString(chat_->contactId()->toString());
}

bool ChatSettingsModel::isMuted() const { return chat_ && chat_->isMuted(); }

void ChatSettingsModel::toggleMute() {
  if (!chat_) return;
  chat_->setIsMuted(!chat_->isMuted());
  emit chatChanged();
  // The app state saves the store (a failed save keeps the flag in memory)
  // and publishes the chats, which rebuilds the share targets.
  if (appVM_) appVM_->noteChatChanged(chat_->id());
}

}  // namespace kandro::chat
