#include "app/chat/messages/message_list_sources.h"

#include <QQmlEngine>

#include "app/chat/messages/app_row_environment.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/engine_services.h"

namespace kandro::chat {

MessageListSources::MessageListSources(QObject& list) : QObject(&list), list_(list) {
  listenToStore();
}

void MessageListSources::setStorage(store::StorageService* storage) {
  storage_ = storage;
  listenToStore();
  emit buildChanged();
}

void MessageListSources::listenToStore() {
  if (storage_ == nullptr) return storeChanges_.reset();
  storeChanges_.listen(storage_->announcements(), [this](const store::StoreChange& change) {
    if (chat_ && change.chats.contains(*chat_)) emit chatChanged();
  });
}

void MessageListSources::setEncryptionMarks(const app::E2EEMessageMarks* marks) {
  if (marks == marks_) return;
  disconnect(marksConnection_);
  marks_ = marks;
  // A mark that comes or goes changes how the rows of its message read: a
  // placeholder's title, the not-encrypted mark.
  if (marks_ != nullptr) {
    marksConnection_ =
        connect(marks_, &app::E2EEMessageMarks::changed, this, &MessageListSources::marksChanged);
  }
  emit marksChanged();
}

void MessageListSources::setRowEnvironment(RowEnvironment env) {
  rowEnvironment_ = std::move(env);
  emit buildChanged();
}

void MessageListSources::takeEngineServices() {
  if (marks_ == nullptr) {
    setEncryptionMarks(app::providedByEngine<app::E2EEMessageMarks>(qmlEngine(&list_)));
  }
  if (storage_ != nullptr) return;
  storage_ = app::providedByEngine<store::StorageService>(qmlEngine(&list_));
  listenToStore();
}

store::StorageService& MessageListSources::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(&list_), "the message list");
}

MessageSection::TimePoint MessageListSources::now() const {
  return clock_ ? clock_() : MessageSection::Clock::now();
}

RowEnvironment MessageListSources::rowEnvironment() const {
  return rowEnvironment_ ? *rowEnvironment_ : appRowEnvironment();
}

}  // namespace kandro::chat
