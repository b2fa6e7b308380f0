// The sheets the header opens and the confirmations that guard deleting a
// chat and clearing its history.
#include "app/chat/detail/chat_screen_confirmations.h"

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_confirmations.h"
#include "app/chat/detail/screen_chat.h"

namespace kandro::chat {

ChatScreenConfirmations::ChatScreenConfirmations(const ScreenChat& screen, QObject* parent)
    : QObject(parent), screen_(screen) {}

void ChatScreenConfirmations::reset() {
  showChatSettings_ = false;
  showGroupInfo_ = false;
  showingDeleteAlert_ = false;
  showClearMineConfirm_ = false;
  showClearBothConfirm_ = false;
}

void ChatScreenConfirmations::setFlag(bool ChatScreenConfirmations::*flag, bool v) {
  if (this->*flag == v) return;
  this->*flag = v;
  emit sheetsChanged();
}

void ChatScreenConfirmations::setShowChatSettings(bool v) {
  setFlag(&ChatScreenConfirmations::showChatSettings_, v);
}
void ChatScreenConfirmations::setShowGroupInfo(bool v) {
  setFlag(&ChatScreenConfirmations::showGroupInfo_, v);
}
void ChatScreenConfirmations::setShowingDeleteAlert(bool v) {
  setFlag(&ChatScreenConfirmations::showingDeleteAlert_, v);
}
void ChatScreenConfirmations::setShowClearMineConfirm(bool v) {
  setFlag(&ChatScreenConfirmations::showClearMineConfirm_, v);
}
void ChatScreenConfirmations::setShowClearBothConfirm(bool v) {
  setFlag(&ChatScreenConfirmations::showClearBothConfirm_, v);
}

QString ChatScreenConfirmations::deleteChatMessage() const {
  return chat::deleteChatMessage(screen_.peerId());
}
QString ChatScreenConfirmations::clearMineMessage() const {
  return chat::clearMineMessage(screen_.peerId());
}
QString ChatScreenConfirmations::clearBothMessage() const {
  return chat::clearBothMessage(screen_.peerId());
}

void ChatScreenConfirmations::openChatInfo() {
  const store::ChatPtr& chat = screen_.chat();
  if (!chat) return;
  if (chat->kind() == store::ChatKind::direct) {
    setShowChatSettings(true);
  } else {
    setShowGroupInfo(true);
  }
}

void ChatScreenConfirmations::deleteChat(const QString& scope) {
  if (scope != kDeleteChatForMe && scope != kDeleteChatForBoth) return;
  ChatViewModel* vm = screen_.chatViewModel();
  if (screen_.chat() && vm) vm->actions().clearChat(screen_.chat(), scope.toStdString());
  emit dismissRequested();
}

void ChatScreenConfirmations::clearHistory(const QString& scope) {
  if (scope != kForMe && scope != kForBoth) return;
  ChatViewModel* vm = screen_.chatViewModel();
  if (screen_.chat() && vm) vm->actions().clearChatHistory(screen_.chat(), scope.toStdString());
}

void ChatScreenConfirmations::settingsStartCall(const QString& kind) {
  setShowChatSettings(false);
  const store::ChatPtr& chat = screen_.chat();
  if (!chat) return;
  emit callInviteRequested(screen_.peerId(),
                           QString::fromStdString(chat->id().toString()).toUpper(), kind);
}

void ChatScreenConfirmations::settingsClearMine() {
  setShowChatSettings(false);
  setShowClearMineConfirm(true);
}

void ChatScreenConfirmations::settingsClearBoth() {
  setShowChatSettings(false);
  setShowClearBothConfirm(true);
}

void ChatScreenConfirmations::settingsDeleteChat() {
  setShowChatSettings(false);
  setShowingDeleteAlert(true);
}

}  // namespace kandro::chat
