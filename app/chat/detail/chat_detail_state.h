// `ChatDetailState`: the C++ side of the open chat screen (`ChatDetailView`).
// It finds the chat by id among the app state's chats, holds the screen's
// state (`ChatScreenState`), publishes what the open chat allows (selecting,
// writing, reacting, the bottom area and its bar, the flags shared by every
// row of the message list), sends what the composer and the drafts hold
// (chat_send_draft.h) and runs the screen's opening and leaving steps:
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

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "app/chat/chat_view_model.h"
#include "app/chat/chatlist/room_actions.h"
#include "app/chat/detail/chat_capabilities.h"
#include "app/chat/detail/chat_encryption.h"
#include "app/chat/detail/chat_screen_confirmations.h"
#include "app/chat/detail/chat_screen_draft.h"
#include "app/chat/detail/chat_screen_editing.h"
#include "app/chat/detail/chat_screen_header.h"
#include "app/chat/detail/chat_screen_notices.h"
#include "app/chat/detail/chat_screen_quote.h"
#include "app/chat/detail/chat_screen_selection.h"
#include "app/chat/detail/chat_screen_state.h"
#include "app/chat/detail/message_edit.h"
#include "app/chat/detail/screen_rooms.h"
#include "app/media/prep/draft_files.h"
#include "app/people/contacts/block_list.h"
#include "app/state/app_view_model.h"
#include "app/store/row_types.h"
#include "app/store/storage_service.h"
#include "app/text/rich_text_value.h"

namespace kandro::media {
class FilePicker;
}  // namespace kandro::media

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

class ChatDetailState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)

  // The open chat ("" and false while none is found).
  Q_PROPERTY(bool hasChat READ hasChat NOTIFY chatChanged)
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
  // Selection mode, the selected messages, the forward sheet and the
  // delete dialog.
  Q_PROPERTY(kandro::chat::ChatScreenSelection* selection READ selection CONSTANT)

  // The sheets the header opens and the delete and clear confirmations.
  Q_PROPERTY(kandro::chat::ChatScreenConfirmations* confirmations READ confirmations CONSTANT)
  // The GIF waiting in the GIF forward sheet.
  Q_PROPERTY(QString gifToForward READ gifToForward NOTIFY sheetsChanged)

  // What the header shows: the titles, a room's member line, the
  // encryption mark and its actions.
  Q_PROPERTY(kandro::chat::ChatScreenHeader* header READ header CONSTANT)
  // The closed-room line with its join offer, and the banners.
  Q_PROPERTY(kandro::chat::ChatScreenNotices* notices READ notices CONSTANT)
  Q_PROPERTY(bool connected READ connected NOTIFY bottomChanged)
  // The quote waiting in the composer.
  Q_PROPERTY(kandro::chat::ChatScreenQuote* quote READ quote CONSTANT)
  // The edit sheet's message and its save.
  Q_PROPERTY(kandro::chat::ChatScreenEditing* editing READ editing CONSTANT)

  // The attachments: the draft files, the chooser, drops and the oversized
  // video's alert.
  Q_PROPERTY(kandro::chat::ChatScreenDraft* draft READ draft CONSTANT)

 public:
  // How long after opening older pages may start loading.
  static constexpr std::chrono::milliseconds kOlderArmDelay{800};

  // Runs `block` on the main thread after `delay`.
  using Scheduler =
      std::function<void(std::chrono::milliseconds delay, std::function<void()> block)>;

  explicit ChatDetailState(QObject* parent = nullptr);
  ~ChatDetailState() override;

  ChatViewModel* chatViewModel() const;
  // The view models as set (null while none or another kind of object).
  ChatViewModel* viewModel() const { return vm_.data(); }
  state::AppViewModel* appModel() const { return appVM_.data(); }
  void setChatViewModel(ChatViewModel* vm);
  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* appVM);
  const QString& chatId() const { return chatId_; }
  void setChatId(const QString& id);

  // Replaces the timer of delayed steps (tests step it by hand).
  void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }
  // Whether the service supports groups; asked only for rooms the user may
  // post in while a client exists. By default the client's own answer from
  // the service's greeting.
  void setGroupsSupported(std::function<bool()> supported);
  // The block list the bottom bar follows; none when null (nobody reads as
  // blocked).
  void setBlockList(contacts::BlockList* list);
  // QQmlParserStatus: a screen state the QML engine makes follows the block list
  // and the encryption status that engine was given
  // (app/client/engine_services.h), unless they were set.
  void classBegin() override;
  void componentComplete() override {}
  // Replaces where the encryption states come from (the engine's status by
  // default); null reads as no state reported.
  void setEncryption(std::shared_ptr<ChatEncryption> encryption);
  // Where stored messages are read; unset, the store its QML engine was given.
  void setStorage(store::StorageService* storage) { storage_ = storage; }
  store::StorageService& storage() const;
  // Who joins a left room again and knows which rooms are encrypted; by
  // default the app state's group service when it offers it. The header's
  // lock follows the rooms it reports as encrypted later.
  void setRooms(ScreenRooms* rooms);

  bool hasChat() const { return chat_ != nullptr; }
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
  ChatScreenSelection* selection() const { return selection_; }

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
  // Whether a link of a message that is no group invitation may go to the
  // system: web links (http, https) with a host only. `file:` and every
  // other scheme would hand a peer's text to a local handler.
  Q_INVOKABLE bool opensExternally(const QString& url) const;
  // The user chose `item` ({id, title, destructive}) of the action card
  // `of` in a message of the open chat: the view model answers it there.
  Q_INVOKABLE void answerActionCard(const QString& of, const QVariantMap& item);

  // ---- the composer's quote (chat_screen_quote.h) ----
  ChatScreenQuote* quote() const { return quote_; }

  // ---- sending (chat_send_draft.cpp) ----
  // Composed text with draft files and, from the post composer, a poll
  // leaves the open chat (see chat_send_draft.h); nothing without a chat.
  void sendDraft(const text::RichTextValue& value, const std::vector<media::PostDraftFile>& files,
                 const std::optional<store::PollPayload>& poll);
  // The composer's send button and submit key: the composer's text goes out
  // through `sendDraft` and the composer is emptied.
  Q_INVOKABLE void sendFromComposer();

  // ---- attachments (chat_screen_draft.h) ----
  ChatScreenDraft* draft() const { return draft_; }

  // ---- sheets and confirmations (chat_screen_confirmations.h) ----
  ChatScreenConfirmations* confirmations() const { return confirmations_; }

  // ---- the header (chat_screen_header.h) ----
  ChatScreenHeader* header() const { return header_; }
  // What the header and the bottom bar read: the encryption states (null:
  // none reported) and the rooms service (null without one).
  ChatEncryption* encryption() const { return encryption_.get(); }
  ScreenRooms* roomsService() const;

  // ---- notices (chat_screen_notices.h) ----
  ChatScreenNotices* notices() const { return notices_; }
  bool connected() const;

  // ---- foreground and background (chat_detail_open.cpp) ----
  // The window came back to the foreground: marks the chat read, restarts
  // presence polling and logs the rows shown against the rows stored.
  Q_INVOKABLE void returnedToScreen(int rowsShown);
  // The application became active again: read mark and presence only.
  Q_INVOKABLE void applicationActivated();
  // The window went to the background: the signals to the peer stop.
  Q_INVOKABLE void wentToBackground();
  // The composer's recorder started (`recording`) or stopped recording a
  // note of `kind` ("voice" or "videoNote"): the peer is told, again every
  // 3.5 s until it stops.
  Q_INVOKABLE void recordingChanged(bool recording, const QString& kind);

  // ---- the rows' message actions (chat_detail_actions.cpp) ----
  // Adds or takes back the user's reaction `emoji` on the message `wireId`:
  // a channel post through the group service's post reactions, any other
  // message through the view model.
  Q_INVOKABLE void react(const QString& emoji, const QString& wireId);
  // ---- what the rows offer, and reports (chat_detail_report.cpp) ----
  // The actions offered to a message row (`message`: the row's map of
  // message_row_map.h) and to a forwarded batch's card, by the names of
  // entry_actions.h.
  Q_INVOKABLE QStringList entryActions(const QVariantMap& message) const;
  Q_INVOKABLE QStringList batchActions() const;
  // A row's Report: the subject the report sheet opens on for the stored
  // message `rowId`, as {target, user, room, messageId, canLeave} (absent
  // values as ""); an empty map when the message is gone.
  Q_INVOKABLE QVariantMap reportSubject(const QString& rowId);
  // "Leave" at the end of a report: leaves the chat's group or channel. A
  // failure is only written to the activity log.
  Q_INVOKABLE void leaveAfterReport();
  // Who leaves rooms; by default the app state's group service when it
  // offers it.
  void setRoomActions(RoomActions* actions) { roomActions_ = actions; }
  // ---- the GIF forward sheet (chat_detail_gif_forward.cpp) ----
  // "Forward" of a GIF in the media picker, which has closed itself: the
  // sheet opens for `path` (a local file path or file URL) after
  // `kGifForwardDelay`, also when the user did something else meanwhile.
  static constexpr std::chrono::milliseconds kGifForwardDelay{400};
  Q_INVOKABLE void requestGifForward(const QString& path);
  // The GIF waiting in the sheet: its local path, "" while none waits.
  QString gifToForward() const { return gifToForward_ ? gifToForward_->path : QString(); }
  // The sheet's pick: the GIF goes to the chat of `to` as an animated
  // picture (a clip when its extension is not "gif"); the open chat's
  // composer is left alone.
  Q_INVOKABLE void forwardGIF(const QString& to);
  // The sheet closed, by a pick or not.
  Q_INVOKABLE void dismissGifForward();
  // Whether a forwarded GIF file goes out as a video clip: any extension
  // but "gif", compared in lower case.
  static bool forwardedGifIsVideo(const QString& path);

  // ---- polls and post counts (chat_detail_polls.cpp) ----
  // Hands the poll card's action map (see poll_maps.h) for the post
  // `wireId` to the view model; an unreadable action is dropped.
  Q_INVOKABLE void votePoll(const QString& wireId, const QVariantMap& action);
  // A row came into view: asks the group service for the counts of the post
  // `wireId`, at most once a minute. Every post of a channel; in a group
  // only posts whose poll the service counts (`hasPoll` and not
  // `openPoll`); nothing in a direct chat or a room the user left.
  Q_INVOKABLE void wantCounts(const QString& wireId, bool hasPoll, bool openPoll);
  // The unblock bar's button: asks the service to unblock the peer; the
  // composer comes back as soon as the block list lets the peer go.
  Q_INVOKABLE void unblockPeer();
  // Sends a text the service refused once more.
  Q_INVOKABLE void resendMessage(const QString& rowId);
  // Asks where to save a copy of a message's file and writes it there.
  Q_INVOKABLE void saveFileAs(const QString& path);
  // Keeps a message's GIF or sticker file among the saved ones of the picker
  // (off the GUI thread: the file is read to tell copies apart). Tests hear
  // the outcome on the worker through `onLibrarySaved`.
  Q_INVOKABLE void saveToGIFs(const QString& path);
  Q_INVOKABLE void saveToStickers(const QString& path);
  std::function<void(bool)> onLibrarySaved;
  // Tests answer the save dialog themselves; null: the desktop's dialogs.
  void setFilePicker(media::FilePicker* picker) { filePicker_ = picker; }
  // The dialogs' seam as set (null: the desktop's own).
  media::FilePicker* filePicker() const { return filePicker_; }

  // ---- editing (chat_screen_editing.h) ----
  ChatScreenEditing* editing() const { return editing_; }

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
  void sheetsChanged();
  void headerChanged();
  void bannersChanged();
  // The screen is to close: its chat was deleted here or elsewhere.
  void dismissRequested();
  // A call from the settings sheet: peer id, the chat id in upper-case
  // text, and "audio" or "video".
  void callInviteRequested(const QString& peer, const QString& roomId, const QString& kind);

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
  void watchRooms();
  // While shown, a direct chat asks for its peer's encryption state when it
  // opens and again each time this device's state text changes.
  void onDeviceStateChanged();
  void refreshPeerState();
  // The group service's channel counts, null without one.
  ChannelReactionsPort* channelCounts() const;
  void onChatDeleted(const QString& chatId);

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
  store::StoreSubscription storedChanges_;
  std::vector<QMetaObject::Connection> modelWatches_;
  std::shared_ptr<ChatEncryption> encryption_;
  QPointer<contacts::BlockList> blockList_;
  QMetaObject::Connection blockWatch_;
  std::vector<QMetaObject::Connection> encryptionWatches_;
  // The device state of the latest peer-state refresh.
  QString refreshedForState_;
  store::StorageService* storage_ = nullptr;
  ScreenRooms* rooms_ = nullptr;
  RoomActions* roomActions_ = nullptr;
  // The GIF of the GIF forward sheet, new for each forward.
  struct ForwardedGIF {
    store::Uuid id;
    QString path;
  };
  std::optional<ForwardedGIF> gifToForward_;
  QMetaObject::Connection roomsWatch_;
  media::FilePicker* filePicker_ = nullptr;
  // The app-wide notifications followed while shown.
  std::vector<QMetaObject::Connection> screenWatches_;
  // The service's moderation account, asked once per client (a connection
  // makes a new one) rather than on every recompute.
  std::weak_ptr<ChatClient> moderationAskedOf_;
  std::optional<std::string> moderationAccount_;
  ChatScreenDraft* draft_ = nullptr;
  ChatScreenSelection* selection_ = nullptr;
  ChatScreenConfirmations* confirmations_ = nullptr;
  ChatScreenHeader* header_ = nullptr;
  ChatScreenNotices* notices_ = nullptr;
  ChatScreenQuote* quote_ = nullptr;
  ChatScreenEditing* editing_ = nullptr;
};

}  // namespace kandro::chat
