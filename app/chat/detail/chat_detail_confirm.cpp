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

void ChatDetailState::setShowDeleteScopeDialog(bool v) {
  if (screen_.showDeleteScopeDialog == v) return;
  screen_.showDeleteScopeDialog = v;
  emit sheetsChanged();
  emit deleteDialogChanged();
  if (v || screen_.isSelecting) return;
  // A dialog opened for one row or batch leaves no selection behind,
  // whichever way it closed; selection mode keeps its own.
  QPointer<ChatDetailState> weak(this);
  QTimer::singleShot(0, this, [weak] {
    if (!weak || weak->screen_.isSelecting || weak->screen_.showDeleteScopeDialog) return;
    if (weak->screen_.selectedMessageIds.empty()) return;
    weak->screen_.selectedMessageIds.clear();
    emit weak->selectionChanged();
    emit weak->deleteDialogChanged();
  });
}

QString ChatDetailState::deleteChatMessage() const { return chat::deleteChatMessage(peerId()); }
QString ChatDetailState::clearMineMessage() const { return chat::clearMineMessage(peerId()); }
QString ChatDetailState::clearBothMessage() const { return chat::clearBothMessage(peerId()); }

bool ChatDetailState::canDeleteForEveryone() const {
  if (!chat_) return false;
  return chat::canDeleteForEveryone(ChatTraits::of(*chat_), [this] {
    std::vector<bool> outgoing;
    for (const auto& m : storage().messages(screen_.selectedMessageIds)) {
      if (m) outgoing.push_back(m->isOutgoing());
    }
    return outgoing;
  });
}

namespace {
DeleteMessagesDialog dialogOf(const store::ChatPtr& chat, std::size_t count,
                              const std::function<bool()>& canDelete) {
  const auto kind = chat ? chat->kind() : store::ChatKind::direct;
  return deleteMessagesDialog(kind, count, kind != store::ChatKind::direct && canDelete());
}
}  // namespace

QString ChatDetailState::deleteDialogTitle() const {
  return dialogOf(chat_, screen_.selectedMessageIds.size(), [] { return false; }).title;
}

bool ChatDetailState::deleteDialogForEveryone() const {
  return dialogOf(chat_, screen_.selectedMessageIds.size(),
                  [this] { return canDeleteForEveryone(); })
      .forEveryone;
}

QString ChatDetailState::deleteDialogMessage() const {
  return dialogOf(chat_, screen_.selectedMessageIds.size(),
                  [this] { return canDeleteForEveryone(); })
      .message;
}

void ChatDetailState::openChatInfo() {
  if (!chat_) return;
  if (chat_->kind() == store::ChatKind::direct) {
    setShowChatSettings(true);
  } else {
    setShowGroupInfo(true);
  }
}

void ChatDetailState::cancelSelection() {
  screen_.isSelecting = false;
  screen_.selectedMessageIds.clear();
  emit selectionChanged();
  emit deleteDialogChanged();
  recompute();
}

void ChatDetailState::requestDeleteMessages(const QStringList& ids) {
  std::set<store::Uuid> selection;
  for (const QString& id : ids) {
    if (auto uuid = store::Uuid::parse(id.toStdString())) selection.insert(*uuid);
  }
  screen_.selectedMessageIds = std::move(selection);
  emit selectionChanged();
  emit deleteDialogChanged();
  setShowDeleteScopeDialog(true);
}

void ChatDetailState::deleteSelected(const QString& scope) {
  if (chat_ && vm()) {
    const bool forEveryone = scope == kForEveryone;
    // Only the scopes of the dialog are handed on; anything else deletes
    // nothing rather than guessing.
    if (forEveryone || scope == kForMe) {
      const auto rows = storage().messages(screen_.selectedMessageIds);
      const QString peer = peerId();
      if (chat_->kind() == store::ChatKind::direct) {
        for (const auto& row : rows) {
          if (row) vm()->deleteMessage(row, scope.toStdString(), peer);
        }
      } else {
        vm()->deleteGroupMessages(rows, forEveryone && canDeleteForEveryone(), peer);
      }
    }
  }
  cancelSelection();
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
