// `ChatScreenConfirmations`: the sheets the open chat's header opens and
// the confirmations that guard deleting the chat and clearing its history
// (`ChatDetailState::confirmations`): the chat settings sheet with its
// callbacks, the group information, and the delete and clear alerts with
// their texts. The texts are chat_confirmations.h's.
//
// Thread safety: main thread only, like the screen that owns it.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::chat {

class ScreenChat;

class ChatScreenConfirmations : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The confirmations of a ChatDetailState")
  Q_PROPERTY(
      bool showChatSettings READ showChatSettings WRITE setShowChatSettings NOTIFY sheetsChanged)
  Q_PROPERTY(bool showGroupInfo READ showGroupInfo WRITE setShowGroupInfo NOTIFY sheetsChanged)
  Q_PROPERTY(bool showingDeleteAlert READ showingDeleteAlert WRITE setShowingDeleteAlert NOTIFY
                 sheetsChanged)
  Q_PROPERTY(bool showClearMineConfirm READ showClearMineConfirm WRITE setShowClearMineConfirm
                 NOTIFY sheetsChanged)
  Q_PROPERTY(bool showClearBothConfirm READ showClearBothConfirm WRITE setShowClearBothConfirm
                 NOTIFY sheetsChanged)
  // The alerts' texts, which name the chat's peer.
  Q_PROPERTY(QString deleteChatMessage READ deleteChatMessage NOTIFY textsChanged)
  Q_PROPERTY(QString clearMineMessage READ clearMineMessage NOTIFY textsChanged)
  Q_PROPERTY(QString clearBothMessage READ clearBothMessage NOTIFY textsChanged)

 public:
  ChatScreenConfirmations(const ScreenChat& screen, QObject* parent);

  // Every sheet and alert closed, as a new screen has them, without a word
  // (another chat on the screen).
  void reset();

  bool showChatSettings() const { return showChatSettings_; }
  void setShowChatSettings(bool v);
  bool showGroupInfo() const { return showGroupInfo_; }
  void setShowGroupInfo(bool v);
  bool showingDeleteAlert() const { return showingDeleteAlert_; }
  void setShowingDeleteAlert(bool v);
  bool showClearMineConfirm() const { return showClearMineConfirm_; }
  void setShowClearMineConfirm(bool v);
  bool showClearBothConfirm() const { return showClearBothConfirm_; }
  void setShowClearBothConfirm(bool v);
  QString deleteChatMessage() const;
  QString clearMineMessage() const;
  QString clearBothMessage() const;

  // The title and the avatar: settings for a direct chat (any kind text but
  // a room's), the group information for a group or channel.
  Q_INVOKABLE void openChatInfo();
  // "delete_for_me" or "delete_for_both": the chat goes, the screen closes.
  Q_INVOKABLE void deleteChat(const QString& scope);
  // "for_me" or "for_both": the messages go, the screen stays.
  Q_INVOKABLE void clearHistory(const QString& scope);
  // The settings sheet's callbacks: each closes the sheet first.
  Q_INVOKABLE void settingsStartCall(const QString& kind);
  Q_INVOKABLE void settingsClearMine();
  Q_INVOKABLE void settingsClearBoth();
  Q_INVOKABLE void settingsDeleteChat();

 signals:
  void sheetsChanged();
  // The chat was deleted here: the screen is to close.
  void dismissRequested();
  void textsChanged();
  // A call from the settings sheet: peer id, the chat id in upper-case
  // text, and "audio" or "video".
  void callInviteRequested(const QString& peer, const QString& roomId, const QString& kind);

 private:
  void setFlag(bool ChatScreenConfirmations::*flag, bool v);

  const ScreenChat& screen_;
  bool showChatSettings_ = false;
  bool showGroupInfo_ = false;
  bool showingDeleteAlert_ = false;
  bool showClearMineConfirm_ = false;
  bool showClearBothConfirm_ = false;
};

}  // namespace kandro::chat
