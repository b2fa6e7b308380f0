// `ChatDetailState`: the C++ side of the open chat screen (`ChatDetailView`).
// It finds the chat by id among the app state's chats, holds the screen's
// state (`ChatScreenState`), publishes what the open chat allows (selecting,
// writing, reacting, the bottom area and its bar, the flags shared by every
// row of the message list) and runs the screen's opening and leaving steps:
// the chat view model's target, the app's visible chat, marking the chat
// read, presence polling, the refresh of the rows when the chat's stored
// messages change, and the short delay before older pages may load.
//
// The view models come in as QObject* (the real `chat::ChatViewModel` and
// `state::AppViewModel`); anything else leaves the screen without a chat.
// The screen is made per chat: `chatId` is meant to be set once, and a new
// id starts over from the initial state.
//
// Thread safety: main thread only. Delayed steps run through the scheduler
// on the main thread and are dropped when the state is gone.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_capabilities.h"
#include "app/chat/detail/chat_encryption.h"
#include "app/chat/detail/chat_screen_state.h"
#include "app/state/app_view_model.h"
#include "app/store/storage_service.h"

namespace kandro::chat {

// The flags shared by every row of one pass over the message list. Rows are
// redrawn when it changes, so it is published only when a field differs.
struct ChatRowContext {
  bool isSelecting = false;
  bool selectable = false;
  bool writable = false;
  bool reactable = false;
  bool managesChannel = false;
  bool isChannel = false;
  // The service names a moderation account.
  bool takesReports = false;
  // That account ("" while none): only its messages show action cards.
  std::string moderationAccount;
  friend bool operator==(const ChatRowContext&, const ChatRowContext&) = default;
};

class ChatDetailState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      QObject* chatViewModel READ chatViewModelObject WRITE setChatViewModel NOTIFY modelsChanged)
  Q_PROPERTY(
      QObject* appViewModel READ appViewModelObject WRITE setAppViewModel NOTIFY modelsChanged)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)

  // The open chat ("" and false while none is found).
  Q_PROPERTY(bool hasChat READ hasChat NOTIFY chatChanged)
  Q_PROPERTY(QString title READ title NOTIFY chatChanged)
  Q_PROPERTY(QString peerId READ peerId NOTIFY chatChanged)
  // Id of the wallpaper drawn behind the message list.
  Q_PROPERTY(QString wallpaper READ wallpaper WRITE setWallpaper NOTIFY wallpaperChanged)
  Q_PROPERTY(QString kind READ kind NOTIFY chatChanged)
  Q_PROPERTY(bool isGroup READ isGroup NOTIFY chatChanged)
  Q_PROPERTY(QString groupState READ groupState NOTIFY chatChanged)

  // What the chat allows, and what the area under the list shows: "bar",
  // "deletedAccount", "closedRoom" or "none"; the bar: "composer",
  // "unblock", "linkDevice" or "peerKeysGone".
  Q_PROPERTY(bool selectable READ selectable NOTIFY rowContextChanged)
  Q_PROPERTY(bool writable READ writable NOTIFY rowContextChanged)
  Q_PROPERTY(bool reactable READ reactable NOTIFY rowContextChanged)
  Q_PROPERTY(bool managesChannel READ managesChannel NOTIFY rowContextChanged)
  Q_PROPERTY(bool isChannel READ isChannel NOTIFY rowContextChanged)
  Q_PROPERTY(bool takesReports READ takesReports NOTIFY rowContextChanged)
  Q_PROPERTY(QString moderationAccount READ moderationAccount NOTIFY rowContextChanged)
  Q_PROPERTY(bool composerAllowed READ composerAllowed NOTIFY bottomChanged)
  Q_PROPERTY(QString bottomArea READ bottomArea NOTIFY bottomChanged)
  Q_PROPERTY(QString bottomBar READ bottomBar NOTIFY bottomChanged)

  // Screen state.
  Q_PROPERTY(bool onScreen READ onScreen NOTIFY onScreenChanged)
  Q_PROPERTY(bool olderArmed READ olderArmed NOTIFY olderArmedChanged)
  Q_PROPERTY(
      bool openedAtNewest READ openedAtNewest WRITE setOpenedAtNewest NOTIFY openedAtNewestChanged)
  Q_PROPERTY(bool endInSight READ endInSight WRITE setEndInSight NOTIFY endInSightChanged)
  Q_PROPERTY(QString refreshTrigger READ refreshTrigger NOTIFY refreshTriggerChanged)
  Q_PROPERTY(
      bool isInputFocused READ isInputFocused WRITE setInputFocused NOTIFY isInputFocusedChanged)
  Q_PROPERTY(bool isSelecting READ isSelecting WRITE setSelecting NOTIFY selectionChanged)
  Q_PROPERTY(QStringList selectedMessageIds READ selectedMessageIds NOTIFY selectionChanged)

 public:
  // How long after opening older pages may start loading.
  static constexpr std::chrono::milliseconds kOlderArmDelay{800};

  // Runs `block` on the main thread after `delay`.
  using Scheduler =
      std::function<void(std::chrono::milliseconds delay, std::function<void()> block)>;

  explicit ChatDetailState(QObject* parent = nullptr);
  ~ChatDetailState() override;

  QObject* chatViewModelObject() const;
  void setChatViewModel(QObject* vm);
  QObject* appViewModelObject() const;
  void setAppViewModel(QObject* appVM);
  const QString& chatId() const { return chatId_; }
  void setChatId(const QString& id);

  // Replaces the timer of delayed steps (tests step it by hand).
  void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }
  // Whether the service supports groups; asked only for rooms the user may
  // post in while a client exists. No service answer exists yet: false.
  void setGroupsSupported(std::function<bool()> supported);
  // Replaces where the encryption states come from (appChatEncryption() by
  // default); null reads as no state reported.
  void setEncryption(std::shared_ptr<ChatEncryption> encryption);

  bool hasChat() const { return chat_ != nullptr; }
  QString title() const;
  QString peerId() const;
  QString wallpaper() const { return QString::fromStdString(screen_.wallpaper); }
  void setWallpaper(const QString& id);
  QString kind() const;
  bool isGroup() const;
  QString groupState() const;
  const store::ChatPtr& chat() const { return chat_; }

  const ChatRowContext& rowContext() const { return rowContext_; }
  bool selectable() const { return rowContext_.selectable; }
  bool writable() const { return rowContext_.writable; }
  bool reactable() const { return rowContext_.reactable; }
  bool managesChannel() const { return rowContext_.managesChannel; }
  bool isChannel() const { return rowContext_.isChannel; }
  bool takesReports() const { return rowContext_.takesReports; }
  QString moderationAccount() const {
    return QString::fromStdString(rowContext_.moderationAccount);
  }
  bool composerAllowed() const { return composerAllowed_; }
  QString bottomArea() const { return rawValue(bottomArea_); }
  QString bottomBar() const { return rawValue(bottomBar_); }

  const ChatScreenState& screen() const { return screen_; }
  bool onScreen() const { return screen_.onScreen; }
  bool olderArmed() const { return screen_.olderArmed; }
  bool openedAtNewest() const { return screen_.openedAtNewest; }
  void setOpenedAtNewest(bool v);
  bool endInSight() const { return screen_.endInSight; }
  void setEndInSight(bool v);
  QString refreshTrigger() const;
  bool isInputFocused() const { return screen_.isInputFocused; }
  void setInputFocused(bool v);
  bool isSelecting() const { return screen_.isSelecting; }
  void setSelecting(bool v);
  QStringList selectedMessageIds() const;

  // The screen is shown: makes the chat the view model's target and the
  // app's visible chat, marks it read, starts presence polling, drops the
  // view model's own pending rows, asks for a rebuild of the rows, resets
  // the paging flags and arms older pages after `kOlderArmDelay`, and
  // follows the chat's stored-message changes while shown.
  Q_INVOKABLE void open();
  // The screen went away: undoes what `open` set up that belongs to it.
  Q_INVOKABLE void leave();
  // Sets a positive unread count to 0 and has the app state save the store
  // and publish the chats; nothing happens for a count of 0.
  Q_INVOKABLE void markChatRead();
  // Removes the own text and file-notice rows from the view model's rows.
  void removeOwnRows();
  // The composer's text changed: the typing signal towards the peer is sent
  // (throttled) or, for an empty text, ended by the app state. Channels get
  // no typing signals.
  Q_INVOKABLE void composerTextChanged(const QString& text);
  // A send is about to happen: the typing signal towards the peer ends.
  Q_INVOKABLE void endTyping();
  // Whether a link in a message points at the service's group invitations
  // ("https://<host>/g/…"); the join screen checks the rest.
  Q_INVOKABLE bool isGroupLink(const QString& url) const;
  // The user chose `item` ({id, title, destructive}) of the action card
  // `of` in a message of the open chat: the view model answers it there.
  Q_INVOKABLE void answerActionCard(const QString& of, const QVariantMap& item);

 signals:
  void modelsChanged();
  void chatIdChanged();
  void wallpaperChanged();
  void chatChanged();
  void rowContextChanged();
  void bottomChanged();
  void onScreenChanged();
  void olderArmedChanged();
  void openedAtNewestChanged();
  void endInSightChanged();
  void refreshTriggerChanged();
  void isInputFocusedChanged();
  void selectionChanged();

 private:
  ChatViewModel* vm() const { return vm_.data(); }
  state::AppViewModel* appVM() const { return appVM_.data(); }
  // Looks the chat up again and recomputes everything derived from it.
  void reloadChat();
  void recompute();
  void setOnScreen(bool v);
  void setOlderArmed(bool v);
  void newRefreshTrigger();
  void onStoredMessagesChanged(const QString& chatId);
  void dropSubscriptions();
  void watchModels();
  // While shown, a direct chat asks for its peer's encryption state when it
  // opens and again each time this device's state text changes.
  void onDeviceStateChanged();
  void refreshPeerState();

  QPointer<ChatViewModel> vm_;
  QPointer<state::AppViewModel> appVM_;
  QString chatId_;
  store::ChatPtr chat_;
  ChatScreenState screen_;
  ChatRowContext rowContext_;
  bool composerAllowed_ = false;
  BottomArea bottomArea_ = BottomArea::none;
  BottomBar bottomBar_ = BottomBar::composer;
  Scheduler scheduler_;
  std::function<bool()> groupsSupported_;
  QMetaObject::Connection storedMessages_;
  std::vector<QMetaObject::Connection> modelWatches_;
  std::shared_ptr<ChatEncryption> encryption_;
  std::vector<QMetaObject::Connection> encryptionWatches_;
  // The device state of the latest peer-state refresh.
  QString refreshedForState_;
};

}  // namespace kandro::chat
