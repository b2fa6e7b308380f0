// `MessageListSources`: what the message list of one chat reads and hears
// (`MessageListModel::sources`): the open chat's id, the store (its rows and
// its announcements of that chat), the encryption marks the rows read, the
// clock and what the rows are built with.
//
// Each of them is handed in by the C++ wiring or tests; a list the QML engine
// makes takes the store and the marks that engine was given
// (app/client/engine_services.h) for those not set. Without any store the
// process's shared one is used.
//
// Thread safety: main thread only, like the list that owns it and the store
// it reads.
#pragma once

#include <functional>
#include <optional>

#include <QObject>

#include "app/chat/history/message_list_builder.h"
#include "app/chat/history/message_section.h"
#include "app/store/storage_service.h"

namespace kandro::app {
class E2EEMessageMarks;
}

namespace kandro::chat {

class MessageListSources : public QObject {
  Q_OBJECT

 public:
  using Clock = std::function<MessageSection::TimePoint()>;

  // `list` owns the part; its QML engine, if any, provides what is not set.
  explicit MessageListSources(QObject& list);

  // The chat heard of; none: no chat.
  const std::optional<store::Uuid>& chat() const { return chat_; }
  void setChat(std::optional<store::Uuid> chat) { chat_ = std::move(chat); }

  // The store: the process's shared service when never set.
  void setStorage(store::StorageService* storage);
  // The marks the rows read (none: no row is marked); they must outlive the
  // list.
  void setEncryptionMarks(const app::E2EEMessageMarks* marks);
  void setClock(Clock clock) { clock_ = std::move(clock); }
  // What the rows are built with: the app's environment when never set.
  void setRowEnvironment(RowEnvironment env);
  // The store and the marks of the list's QML engine, for those not
  // set (the list's classBegin()).
  void takeEngineServices();

  store::StorageService& storage() const;
  const app::E2EEMessageMarks* marks() const { return marks_; }
  MessageSection::TimePoint now() const;
  RowEnvironment rowEnvironment() const;

 signals:
  // Another store, or another row environment: the rows are built again.
  void buildChanged();
  // Other marks were set, or the marks changed.
  void marksChanged();
  // The store or a writer announced a change of the chat.
  void chatChanged();

 private:
  void listenToStore();

  QObject& list_;
  std::optional<store::Uuid> chat_;
  store::StorageService* storage_ = nullptr;
  store::StoreSubscription storeChanges_;
  const app::E2EEMessageMarks* marks_ = nullptr;
  QMetaObject::Connection marksConnection_;
  Clock clock_;
  std::optional<RowEnvironment> rowEnvironment_;
};

}  // namespace kandro::chat
