// `ChatListModel`: the chats column's list of chats. It owns the list's
// search (`search`: the text the rows are kept to and the people and
// channels the service found) and the delete and leave flow of its rows
// (`deletion`).
//
// Rows are the app state's chats in its order (newest activity first), kept
// to those that match the search text. Each row carries what a chat row shows:
// title, avatar initial, preview of the newest stored message, time of the
// last message and the unread count, plus the row's delete item. The model
// follows the app state's `chatsChanged` by row identity (the chat's id):
// rows are inserted, removed, moved and changed in place; it never resets
// after its first fill. The store's announcements of changed chats are
// gathered until the next turn of the event loop and then update only those
// chats' rows; the app state reads its chats again only when a noticed chat
// is not listed yet or its newest message no longer fits its place in the
// order.
//
// While the search text is not empty the model also hands the search the
// people and channels that the service found, less those the user already
// chats with.
//
// Roles: `chatId` (UUID text), `peerId`, `title`, `initial`, `preview`,
// `hasPreview` (bool), `time` ("" without a last message), `unreadCount`
// (int), `kind` ("direct", "group", "channel"), `deleteLabel`,
// `deleteSymbol`, `canPreview` (bool: not a channel).
//
// The app state and the chat view model come in as typed properties
// (`appViewModel`, `chatViewModel`). Without an app state the list is empty.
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

#include "app/chat/chatlist/changed_chats_batch.h"
#include "app/chat/chatlist/chat_deletion.h"
#include "app/chat/chatlist/chat_list_rules.h"
#include "app/chat/chatlist/chat_preview.h"
#include "app/chat/chatlist/chat_search.h"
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
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(int chatCount READ chatCount NOTIFY countChanged)
  Q_PROPERTY(QString contentState READ contentState NOTIFY contentStateChanged)
  Q_PROPERTY(bool groupsSupported READ groupsSupported NOTIFY connectionChanged)
  Q_PROPERTY(kandro::chat::ChatSearch* search READ search CONSTANT)
  Q_PROPERTY(kandro::chat::ChatDeletion* deletion READ deletion CONSTANT)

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

  explicit ChatListModel(QObject* parent = nullptr);
  ~ChatListModel() override;

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  ChatViewModel* chatViewModel() const;
  void setChatViewModel(ChatViewModel* vm);

  // --- C++ wiring (the app's services; tests put their own) ---
  // The store the previews are read from; unset, the one its QML engine was
  // given (app/client/engine_services.h), and with neither the process stops.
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
  // Whether the client of a handle supports groups; the C interface by default.
  void setGroupsSupportedQuery(std::function<bool(std::int64_t)> fn);

  // The list's search and the delete and leave flow of its rows.
  ChatSearch* search() { return &search_; }
  ChatDeletion* deletion() { return &deletion_; }

  int count() const { return static_cast<int>(rows_.size()); }
  int chatCount() const;
  // "noResults", "empty" (no chats at all) or "list".
  QString contentState() const;
  bool groupsSupported() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The refresh when the list comes on screen, and after the list's own
  // changes: the app state reloads its chats.
  Q_INVOKABLE void refresh();
  // A found person's row: makes or finds the chat, lists it, empties the
  // search and asks the root window to show it. Returns the chat's id.
  Q_INVOKABLE QString openFoundPerson(const QString& userId);
  // The row index of a chat id; -1 when not listed.
  Q_INVOKABLE int indexOfChat(const QString& chatId) const;
  // The app state's chat of an id, listed or not; null when it has none.
  store::ChatPtr chatById(const QString& chatId) const;
  // The store given, or the one the QML engine was given.
  store::StorageService& storage() const;

 signals:
  void modelsChanged();
  void countChanged();
  void contentStateChanged();
  void connectionChanged();

 private:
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
  void listenToStore();
  // Rebuilds the rows and hands the app state the stored contacts.
  void reloadWithContacts();
  // The noticed chats' rows, or every row's preview (the waiting marks
  // changed), once per turn.
  void applyNotices(const std::set<QString>& chats, bool allRows);
  // Makes the listed row of a chat again; false when the chat's place in
  // the list (listed or not) is no longer right.
  bool refreshRow(const QString& chatId);
  void rebuildFound();
  void noteState();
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
  std::function<bool(std::int64_t)> groupsSupportedQuery_;

  std::vector<Row> rows_;
  QString lastState_;
  ChangedChatsBatch changedChats_;
  ChatSearch search_;
  ChatDeletion deletion_;
  app::FollowedNotices notices_;
};

}  // namespace kandro::chat
