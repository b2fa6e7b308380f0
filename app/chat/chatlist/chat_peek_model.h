// `ChatPeekModel`: the rows of the chat peek, a read-only look at the newest
// 100 stored messages of one chat, oldest first. It reloads whenever the
// store announces a change of that chat, and while `active` is true it tells
// the app state that a peek is on screen (so playing a note there sends no
// played receipt).
//
// One entry per message, and one per run of messages forwarded together
// (shown as one card). Roles: `rowId` (the entry's UUID text), `message` (the
// row map that the message row views read; for a batch, that of the row that
// joined it last) and `batch` (the card's map for a batch, else null).
//
// Thread safety: main thread only.
#pragma once

#include <optional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>

#include "app/chat/history/chat_list_entry.h"
#include "app/store/storage_service.h"
#include "app/store/ui_chat_message.h"

namespace kandro::state {
class AppViewModel;
}

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::app {
class E2EEMessageMarks;
}

namespace kandro::chat {

class ChatViewModel;

class ChatPeekModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatChanged)
  Q_PROPERTY(QString title READ title NOTIFY chatChanged)
  Q_PROPERTY(bool isGroup READ isGroup NOTIFY chatChanged)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // The store's error when the chat's messages could not be read; empty when
  // they were.
  Q_PROPERTY(QString historyReadError READ historyReadError NOTIFY historyReadErrorChanged)

 public:
  enum Role { RowIdRole = Qt::UserRole + 1, MessageRole, BatchRole };
  Q_ENUM(Role)

  // How many of the newest stored messages the peek shows.
  static constexpr int kShownRows = 100;

  explicit ChatPeekModel(QObject* parent = nullptr);
  ~ChatPeekModel() override;

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  ChatViewModel* chatViewModel() const;
  void setChatViewModel(ChatViewModel* vm);
  // The store read; unset, the one its QML engine was given
  // (app/client/engine_services.h), and with neither the process stops.
  void setStorage(store::StorageService* storage);
  // QQmlParserStatus: a model the QML engine makes follows the store that
  // engine was given (app/client/engine_services.h), unless set, and reads the rows' encryption
  // marks in the marks it was given.
  void classBegin() override;
  void componentComplete() override {}
  // The marks the rows read (none: no row is marked); they must outlive the
  // model.
  void setEncryptionMarks(const app::E2EEMessageMarks* marks) { marks_ = marks; }

  QString chatId() const { return chatId_; }
  void setChatId(const QString& id);
  QString title() const;
  bool isGroup() const;
  bool active() const { return active_; }
  void setActive(bool active);
  // The entries shown.
  int count() const { return static_cast<int>(entries_.size()); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Reads the newest rows again.
  Q_INVOKABLE void reload();
  // The first loaded row (oldest first) whose wire id is `wireId`; an empty
  // map when none is loaded.
  Q_INVOKABLE QVariantMap quotedRow(const QString& wireId) const;

  QString historyReadError() const { return historyReadError_; }

 signals:
  void modelsChanged();
  void chatChanged();
  void activeChanged();
  void countChanged();
  void historyReadErrorChanged();

 private:
  store::StorageService& storage() const;
  store::ChatPtr chat() const;
  void listenToStore();

  QPointer<state::AppViewModel> appVM_;
  QPointer<ChatViewModel> chatVM_;
  store::StorageService* storage_;
  const app::E2EEMessageMarks* marks_ = nullptr;
  store::StoreSubscription storeChanges_;
  QString chatId_;
  std::optional<store::Uuid> chatUuid_;
  bool active_ = false;
  QString historyReadError_;
  std::vector<store::UIChatMessage> rows_;
  std::vector<QVariantMap> maps_;
  std::vector<ChatListEntry> entries_;
  // Per entry: the index in `rows_` of the row it is identified by.
  std::vector<std::size_t> entryRows_;
  std::vector<QVariant> batchMaps_;
};

}  // namespace kandro::chat
