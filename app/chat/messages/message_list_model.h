// `MessageListModel`: the rows of one open chat for the message list.
//
// It builds the rows with `ChatMessageList` from the store (plus the chat view
// model's live rows) through a `MessageSection`, which keeps the window of
// the newest rows and pages older ones in. Rows are keyed by the message's
// row id: a rebuild turns into row inserts, removes, moves and dataChanged
// for the rows whose value changed; only a change of chat resets the model.
//
// When the store announces a change of this chat, the model asks the store's change log what was
// written since it last read and, in a direct chat without live rows, builds only the rows of the
// messages written or deleted, of those whose events changed and of those
// still in their edit window (they follow the clock), and puts them in
// place: rows that did not change are not read again. Everything else
// rebuilds the window: a room, receipts (they move the delivery marks of
// many rows), a changed read-receipts setting, a changed time or an older
// message (rows move), a removal from a full window, contacts, a log that
// cannot tell, an announcement with nothing logged. Rebuilds also run when the number of the chat
// view model's live rows changes and on `reload()`; a local older page of a direct chat builds only
// its own rows and puts them in front. After each rebuild the model says how the list should move:
// `anchorRequested(row)` keeps the row that was first before an older page at the top;
// `scrollToEndRequested()` follows new rows while `atEnd` is true (or the new last row is the
// user's own), and jumps to the end once when the chat opens (`instantScroll` is true during that
// emission only).
//
// The model's rows are list entries (chat_list_entry.h): a message by
// itself, or the run of rows one forward action sent, shown as one batch
// card. Entries are keyed by their identity (a batch's is the row that
// joined it last), so a row joining a batch changes that entry's identity
// and the view replaces the one item; nothing resets.
//
// Roles: `rowId` (the entry's identity as UUID text), one typed role per field of
// the row (`kind`, `body`, `sender`, ... `mediaType`: the keys of
// `messageRowMap`, each read straight from the row without a map; for a
// batch, of its identity row), `message`, that row as one map for the row
// views that take it, `entryKind` ("message" or "forwardBatch") and `batch`
// (null for a message; for a batch its card as {batchId, isOutgoing, title,
// footer, rows: the row maps in display order, each with showName,
// fromBatchSender and forwardedTime added}). A
// row's map is made the first time the view asks for it and kept until the
// row's value (or the own user id) changes, so a view reading a row many
// times pays for one map (`ShownEntries` keeps them).
//
// Its parts: `sources` (the open chat's store, bus, marks, clock and row
// environment), `history` (the room history pages fetched from the service)
// and `shown` (the rows and entries shown, and the lookups of rows).
//
// Thread safety: a main-thread object, like the store it reads.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include "app/chat/history/chat_list_entry.h"
#include "app/chat/history/message_list_builder.h"
#include "app/chat/history/message_section.h"
#include "app/chat/messages/chat_view_rows.h"
#include "app/chat/messages/history_read_error.h"
#include "app/chat/messages/message_list_sources.h"
#include "app/chat/messages/room_history_pages.h"
#include "app/chat/messages/shown_entries.h"
#include "app/chat/messages/store_change_edits.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::state {
class AppViewModel;
}

namespace kandro::chat {

class ChatViewModel;

class MessageListModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // The open chat's id as UUID text; empty for none.
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
  // The own user id; the chat view model's `selfId` is used while this is
  // empty.
  Q_PROPERTY(QString selfId READ selfId WRITE setSelfId NOTIFY selfIdChanged)
  // The real `chat::ChatViewModel` (live rows, own id); may be null.
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY chatViewModelChanged)
  // The real `state::AppViewModel` (contacts that name group senders); may
  // be null, then the store's contacts are used.
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY appViewModelChanged)
  // Written by the view: the end mark of the list is in sight.
  Q_PROPERTY(bool atEnd READ atEnd WRITE setAtEnd NOTIFY atEndChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // A page of room history is being fetched from the service.
  Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY loadingOlderChanged)
  // The store's error when the open chat's history could not be read; empty
  // when it was read (an empty chat is then really empty).
  Q_PROPERTY(QString historyReadError READ historyReadError NOTIFY historyReadErrorChanged)
  Q_PROPERTY(bool instantScroll READ instantScroll NOTIFY scrollToEndRequested)

 public:
  // The field roles follow `MessageField` in its order, from its `kind` on
  // (its `id` is the `rowId` role).
  enum Role {
    RowIdRole = Qt::UserRole + 1,
    MessageRole,
    KindRole,
    BodyRole,
    SenderRole,
    SenderNameRole,
    IsOutgoingRole,
    DateRole,
    TsRole,
    IsEditedRole,
    CanEditRole,
    WireIdRole,
    DeliveryMarkRole,
    SendFailureRole,
    ForwardedFromRole,
    CaptionRole,
    ReactionsRole,
    FileNameRole,
    FileSizeRole,
    FileStateRole,
    LocalPathRole,
    HasQuoteRole,
    QuoteTextRole,
    QuoteSenderRole,
    EntitiesJsonRole,
    MediaTypeRole,
    ActionCardRole,
    WaitingShownRole,
    KeyLostRole,
    NotEncryptedRole,
    FileIdRole,
    MediaWidthRole,
    MediaHeightRole,
    DurationMsRole,
    ThumbRole,
    ExpiredRole,
    UploadFailedRole,
    SpoilerRole,
    QuoteFromSelfRole,
    QuoteVerifiedRole,
    QuotesRole,
    HasPollRole,
    PollQuestionRole,
    PollRole,
    UnheardRole,
    AttachmentsRole,
    EntryKindRole,
    BatchRole,
  };
  Q_ENUM(Role)

  explicit MessageListModel(QObject* parent = nullptr);
  ~MessageListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QString& chatId() const { return chatId_; }
  void setChatId(const QString& id);
  const QString& selfId() const { return selfId_; }
  void setSelfId(const QString& id);
  ChatViewModel* chatViewModel() const;
  void setChatViewModel(ChatViewModel* vm);
  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  bool atEnd() const { return atEnd_; }
  void setAtEnd(bool atEnd);
  int count() const { return shown_.count(); }
  bool loadingOlder() const;
  QString historyReadError() const { return readError_.shown; }
  bool instantScroll() const { return instantScroll_; }

  // Adds one page of older rows when allowed; called when the top of the
  // list comes into view.
  Q_INVOKABLE void loadOlder();
  // Rebuilds the rows from the store now.
  Q_INVOKABLE void reload();
  // The entry holding the message id (UUID text), or -1.
  Q_INVOKABLE int rowOf(const QString& id) const;
  // The first entry holding a message with the wire id `wireId`, or -1
  // (also for an empty id).
  Q_INVOKABLE int rowOfWire(const QString& wireId) const;

  // QQmlParserStatus: a model the QML engine makes follows the store, the bus
  // and the encryption marks that engine was given
  // (app/client/engine_services.h), unless set.
  void classBegin() override { sources_.takeEngineServices(); }
  void componentComplete() override {}

  // The parts. The C++ set-up (the app's wiring and tests) goes to `sources`
  // and `history`.
  MessageListSources& sources() { return sources_; }
  RoomHistoryPages& history() { return history_; }
  const ShownEntries& shown() const { return shown_; }

 signals:
  void chatIdChanged();
  void selfIdChanged();
  void chatViewModelChanged();
  void appViewModelChanged();
  void atEndChanged();
  void countChanged();
  void loadingOlderChanged();
  void historyReadErrorChanged();
  void scrollToEndRequested();
  void anchorRequested(int row);

 private:
  // Tells the view of the shown entries' changes.
  class EntriesView final : public ShownEntries::View {
   public:
    explicit EntriesView(MessageListModel& model) : model_(model) {}
    void beginRemove(int first, int last) override;
    void endRemove() override;
    void beginMove(int from, int to) override;
    void endMove() override;
    void beginInsert(int first, int last) override;
    void endInsert() override;
    void changed(int first, int last) override;

   private:
    MessageListModel& model_;
  };

  void openChat();
  void rebuild();
  // Puts the rows of what the store wrote since the last read in place;
  // false when the window must be built again.
  bool applyStoreChanges();
  // Shows the section's rows and moves the list as `result` says.
  void settle(const MessageSection::ReloadResult& result);
  QVariant batchMap(const ChatListEntry& entry) const;
  void emitScroll(const MessageSection::ReloadResult& result);
  // The builder for the open chat, or no value when the chat is not stored.
  std::optional<ChatMessageList> makeList();
  std::string effectiveSelfId() const;
  void onSelfIdChanged();

  QString chatId_;
  QString selfId_;
  QPointer<state::AppViewModel> appViewModel_;
  HistoryReadError readError_;
  bool atEnd_ = false;
  bool instantScroll_ = false;
  ChatViewRows viewRows_;
  std::unique_ptr<MessageSection> section_;
  StoreChangeEdits storeEdits_;
  EntriesView entriesView_{*this};
  ShownEntries shown_{entriesView_};
  RoomHistoryPages history_;
  MessageListSources sources_{*this};
};

}  // namespace kandro::chat
