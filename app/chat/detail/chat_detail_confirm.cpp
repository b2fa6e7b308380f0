// The sheets the header opens and the four confirmations that guard
// deleting a chat, clearing its history and deleting messages.
#include <QPointer>
#include <QTimer>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_confirmations.h"
#include "app/chat/detail/chat_detail_state.h"

namespace kandro::chat {

void ChatDetailState::setFlag(bool ChatScreenState::*flag, bool v) {
  if (screen_.*flag == v) return;
  screen_.*flag = v;
  emit sheetsChanged();
}

void ChatDetailState::setShowChatSettings(bool v) {
  setFlag(&ChatScreenState::showChatSettings, v);
}
void ChatDetailState::setShowGroupInfo(bool v) { setFlag(&ChatScreenState::showGroupInfo, v); }
void ChatDetailState::setShowingDeleteAlert(bool v) {
  setFlag(&ChatScreenState::showingDeleteAlert, v);
}
void ChatDetailState::setShowClearMineConfirm(bool v) {
  setFlag(&ChatScreenState::showClearMineConfirm, v);
}
void ChatDetailState::setShowClearBothConfirm(bool v) {
  setFlag(&ChatScreenState::showClearBothConfirm, v);
}

QString ChatDetailState::deleteChatMessage() const { return chat::deleteChatMessage(peerId()); }
QString ChatDetailState::clearMineMessage() const { return chat::clearMineMessage(peerId()); }
QString ChatDetailState::clearBothMessage() const { return chat::clearBothMessage(peerId()); }

void ChatDetailState::openChatInfo() {
  if (!chat_) return;
  if (chat_->kind() == store::ChatKind::direct) {
    setShowChatSettings(true);
  } else {
    setShowGroupInfo(true);
  }
}

void ChatDetailState::deleteChat(const QString& scope) {
  if (scope != kDeleteChatForMe && scope != kDeleteChatForBoth) return;
  if (chat_ && vm()) vm()->clearChat(chat_, scope.toStdString());
  emit dismissRequested();
}

void ChatDetailState::clearHistory(const QString& scope) {
  if (scope != kForMe && scope != kForBoth) return;
  if (chat_ && vm()) vm()->clearChatHistory(chat_, scope.toStdString());
}

void ChatDetailState::settingsStartCall(const QString& kind) {
  setShowChatSettings(false);
  if (!chat_) return;
  emit callInviteRequested(peerId(), QString::fromStdString(chat_->id().toString()).toUpper(),
                           kind);
}

void ChatDetailState::settingsClearMine() {
  setShowChatSettings(false);
  setShowClearMineConfirm(true);
}

void ChatDetailState::settingsClearBoth() {
  setShowChatSettings(false);
  setShowClearBothConfirm(true);
}

void ChatDetailState::settingsDeleteChat() {
  setShowChatSettings(false);
  setShowingDeleteAlert(true);
}

}  // namespace kandro::chat
