// `ChatListModel`: the chats column's list of chats, its search and the
// delete and leave flow of its rows.
//
// Rows are the app state's chats in its order (newest activity first), kept
// to those that match `searchText`. Each row carries what a chat row shows:
// title, avatar initial, preview of the newest stored message, time of the
// last message and the unread count, plus the row's delete item. The model
// follows the app state's `chatsChanged` by row identity (the chat's id):
// rows are inserted, removed, moved and changed in place; it never resets
// after its first fill. The store's notices of changed chats
// (its announcements, and writers' own `chatMessagesUpdated`) are gathered until the next turn of
// the event loop and then update only those chats' rows; the app state reads its chats again only
// when a noticed chat is not listed yet or its newest message no longer fits its place in the
// order.
//
// While the search text is not empty the model also publishes the people and
// channels that the service found (`foundPeople`, `foundChannels`), less
// those the user already chats with. A change of the search text starts a
// service search 0.3 s after the last change when the trimmed text has more
// than two characters and the chat view model is connected; otherwise it
// clears the results.
//
// Roles: `chatId` (UUID text), `peerId`, `title`, `initial`, `preview`,
// `hasPreview` (bool), `time` ("" without a last message), `unreadCount`
// (int), `kind` ("direct", "group", "channel"), `deleteLabel`,
// `deleteSymbol`, `canPreview` (bool: not a channel).
//
// The app state and the chat view model come in as `QObject*` and must be a
// `state::AppViewModel` and a `chat::ChatViewModel`; anything else counts as
// none. Without an app state the list is empty.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include "app/chat/chatlist/chat_list_rules.h"
#include "app/chat/chatlist/chat_preview.h"
#include "app/chat/chatlist/room_actions.h"
#include "app/client/followed_notices.h"
#include "app/store/storage_service.h"

namespace kandro::state {
class AppViewModel;
}

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::chat {

class ChatViewModel;

class ChatListModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(int chatCount READ chatCount NOTIFY countChanged)
  Q_PROPERTY(QString contentState READ contentState NOTIFY contentStateChanged)
  Q_PROPERTY(QStringList foundPeople READ foundPeople NOTIFY foundChanged)
  Q_PROPERTY(QVariantList foundChannels READ foundChannels NOTIFY foundChanged)
  Q_PROPERTY(bool groupsSupported READ groupsSupported NOTIFY connectionChanged)
  Q_PROPERTY(bool deleteAlertShown READ deleteAlertShown NOTIFY deleteAlertChanged)
  Q_PROPERTY(QString deleteAlertTitle READ deleteAlertTitle NOTIFY deleteAlertChanged)
  Q_PROPERTY(QString deleteAlertMessage READ deleteAlertMessage NOTIFY deleteAlertChanged)
  Q_PROPERTY(bool closeAlertShown READ closeAlertShown NOTIFY closeAlertChanged)
  Q_PROPERTY(QString closeAlertTitle READ closeAlertTitle NOTIFY closeAlertChanged)
  Q_PROPERTY(QString closeAlertMessage READ closeAlertMessage NOTIFY closeAlertChanged)
  Q_PROPERTY(QString closeAlertConfirm READ closeAlertConfirm NOTIFY closeAlertChanged)
  Q_PROPERTY(QString roomError READ roomError NOTIFY roomErrorChanged)
  Q_PROPERTY(bool roomErrorShown READ roomErrorShown NOTIFY roomErrorChanged)

 public:
  enum Role {
    ChatIdRole = Qt::UserRole + 1,
    PeerIdRole,
    TitleRole,
    InitialRole,
    PreviewRole,
    HasPreviewRole,
    TimeRole,
    UnreadCountRole,
    KindRole,
    DeleteLabelRole,
    DeleteSymbolRole,
    CanPreviewRole,
  };
  Q_ENUM(Role)

  // The delay between the last change of the search text and the search.
  static constexpr int kSearchDelayMs = 300;

  explicit ChatListModel(QObject* parent = nullptr);
  ~ChatListModel() override;

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  ChatViewModel* chatViewModel() const;
  void setChatViewModel(ChatViewModel* vm);

  // --- C++ wiring (the app's services; tests put their own) ---
  // The store the previews are read from; the process's shared one by default.
  void setStorage(store::StorageService* storage);
  // The bus it hears and shows a found person's chat on; none set: the one
  // its QML engine was given. It must outlive the model.
  void setNotices(app::AppNotifications* notices) { notices_.follow(notices); }
  // QQmlParserStatus: a model the QML engine makes follows the store and the
  // bus that engine was given (app/client/engine_services.h), unless set.
  void classBegin() override;
  void componentComplete() override {}
  void setWaitingMarks(const WaitingMarksView* marks);
  // The previews read the waiting marks of `marks` (none: no message waits)
  // and follow their changes; `marks` must outlive the model. A model the
  // QML engine makes takes the marks that engine was given.
  void setEncryptionMarks(const app::E2EEMessageMarks* marks);
  void setSystemLine(SystemLineFn fn) { systemLine_ = std::move(fn); }
  void setRoomActions(RoomActions* actions) { roomActions_ = actions; }
  // Sends a user search with a client handle; the C interface by default.
  void setSearchUsers(std::function<void(std::int64_t, const std::string&)> fn) {
    searchUsers_ = std::move(fn);
  }
  // Whether the client of a handle supports groups; the C interface by default.
  void setGroupsSupportedQuery(std::function<bool(std::int64_t)> fn);

  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  int count() const { return static_cast<int>(rows_.size()); }
  int chatCount() const;
  // "noResults", "empty" (no chats at all) or "list".
  QString contentState() const;
  QStringList foundPeople() const { return foundPeople_; }
  // Each {roomId, title, initial, members}.
  QVariantList foundChannels() const;
  bool groupsSupported() const;

  bool deleteAlertShown() const { return deleteAlertShown_; }
  QString deleteAlertTitle() const;
  QString deleteAlertMessage() const;
  bool closeAlertShown() const { return roomToClose_ != nullptr; }
  QString closeAlertTitle() const;
  QString closeAlertMessage() const;
  QString closeAlertConfirm() const;
  QString roomError() const { return roomError_.value_or(QString()); }
  bool roomErrorShown() const { return roomError_.has_value(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The refresh when the list comes on screen: the app state reloads its
  // chats.
  Q_INVOKABLE void refresh();
  // The row's delete item: the close alert for an open room, else the delete
  // alert. An unknown id does nothing.
  Q_INVOKABLE void requestDelete(const QString& chatId);
  // The delete alert's "Delete": removes the chat and its messages.
  Q_INVOKABLE void confirmDelete();
  Q_INVOKABLE void dismissDeleteAlert();
  // The close alert's destructive button: leaves, or deletes for everyone.
  Q_INVOKABLE void confirmClose();
  Q_INVOKABLE void dismissCloseAlert();
  Q_INVOKABLE void dismissRoomError();
  // A found person's row: makes or finds the chat, lists it, empties the
  // search and asks the root window to show it. Returns the chat's id.
  Q_INVOKABLE QString openFoundPerson(const QString& userId);
  // The row index of a chat id; -1 when not listed.
  Q_INVOKABLE int indexOfChat(const QString& chatId) const;

 signals:
  void modelsChanged();
  void searchTextChanged();
  void countChanged();
  void contentStateChanged();
  void foundChanged();
  void connectionChanged();
  void deleteAlertChanged();
  void closeAlertChanged();
  void roomErrorChanged();

 private:
  store::StorageService& storage() const;
  struct Row {
    QString id;
    store::ChatPtr chat;
    QString peerId;
    QString title;
    QString initial;
    std::optional<QString> preview;
    QString time;
    int unreadCount = 0;
    QString kind;
    DeleteItem deleteItem;

    bool sameContent(const Row& other) const;
  };

  Row makeRow(const store::ChatPtr& chat) const;
  // Brings the rows to the app state's filtered chats by identity.
  void rebuild();
  void applyRows(std::vector<Row> wanted);
  // A store notice of one chat (`chatId`), or of every row's preview (null:
  // the waiting marks changed); applied once in the next turn.
  void noteNotice(const std::optional<QString>& chatId);
  void listenToStore();
  void applyNotices();
  // Makes the listed row of a chat again; false when the chat's place in
  // the list (listed or not) is no longer right.
  bool refreshRow(const QString& chatId);
  void rebuildFound();
  void noteState();
  void startSearch(const QString& trimmed);
  void runSearch();
  void clearSearchResults();
  void deleteChat(const store::ChatPtr& chat);
  void closeRoom(const store::ChatPtr& chat, bool deleteForEveryone);
  void setRoomError(std::optional<QString> error);
  void reloadChats();
  store::ChatPtr chatById(const QString& chatId) const;
  const std::vector<store::ChatPtr>& allChats() const;
  std::string selfId() const;

  QPointer<state::AppViewModel> appVM_;
  QPointer<ChatViewModel> chatVM_;
  std::vector<QMetaObject::Connection> appConnections_;
  std::vector<QMetaObject::Connection> chatConnections_;
  store::StorageService* storage_;
  store::StoreSubscription storeChanges_;
  const WaitingMarksView* marks_ = nullptr;
  std::unique_ptr<WaitingMarksView> encryptionMarks_;
  QMetaObject::Connection marksConnection_;
  SystemLineFn systemLine_;
  RoomActions* roomActions_ = nullptr;
  std::function<void(std::int64_t, const std::string&)> searchUsers_;
  std::function<bool(std::int64_t)> groupsSupportedQuery_;

  std::vector<Row> rows_;
  QString searchText_;
  QTimer searchTimer_;
  QString pendingSearch_;
  QStringList foundPeople_;
  std::vector<app::GroupInfoWire> foundChannels_;
  QString lastState_;
  bool noticesQueued_ = false;
  bool allRowsNoticed_ = false;
  std::set<QString> noticedChats_;

  store::ChatPtr chatToDelete_;
  bool deleteAlertShown_ = false;
  store::ChatPtr roomToClose_;
  std::optional<QString> roomError_;
  app::FollowedNotices notices_;
};

}  // namespace kandro::chat
