#include "app/chat/settings/chat_settings_model.h"

#include "app/people/contacts/block_list.h"
#include "app/texts/localized.h"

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
  // A room's id names no person: its editor could never be saved.
  tiles.contactEnabled = chat.kind() == store::ChatKind::direct;
  return tiles;
}

BlockReportRows blockReportRows(const store::Chat& chat, bool connected, bool blockListAvailable,
                                bool peerBlocked) {
  BlockReportRows rows;
  rows.shown = chat.kind() == store::ChatKind::direct;
  if (!rows.shown) return rows;
  rows.blockShown = blockListAvailable;
  rows.blocked = peerBlocked;
  rows.blockEnabled = blockListAvailable && connected && !chat.peerKandroId().empty();
  return rows;
}

ChatSettingsModel::ChatSettingsModel(QObject* parent) : QObject(parent) { setBlockList(nullptr); }

void ChatSettingsModel::setBlockList(contacts::BlockList* list) {
  for (const auto& c : blockWatch_) disconnect(c);
  blockWatch_.clear();
  blockList_ = list;
  contacts::BlockList& l = blockList();
  blockWatch_.push_back(
      connect(&l, &contacts::BlockList::idsChanged, this, &ChatSettingsModel::blockChanged));
  blockWatch_.push_back(
      connect(&l, &contacts::BlockList::availableChanged, this, &ChatSettingsModel::blockChanged));
  emit blockChanged();
}

void ChatSettingsModel::setServices(ChatSettingsServices* services) {
  if (services == nullptr || services_ != nullptr) return;
  services_ = services;
  emit servicesChanged();
  if (blockList_ == nullptr && services->blockList() != nullptr) {
    setBlockList(services->blockList());
  }
}

contacts::BlockList& ChatSettingsModel::blockList() const {
  return blockList_ ? *blockList_ : unbound_;
}

BlockReportRows ChatSettingsModel::blockRows() const {
  if (!chat_) return {};
  const contacts::BlockList& list = blockList();
  return blockReportRows(*chat_, connected_, list.available(), list.isBlocked(peerId()));
}

void ChatSettingsModel::block(bool blocked) {
  if (!blockRows().blockEnabled) return;
  blockList().block(peerId(), blocked);
}

void ChatSettingsModel::setAppViewModel(state::AppViewModel* appVM) {
  if (appVM == appVM_.data()) return;
  disconnect(chatsWatch_);
  appVM_ = appVM;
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
  emit blockChanged();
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
  emit blockChanged();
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
  if (appVM_) appVM_->noteChatsChanged();
}

}  // namespace kandro::chat
