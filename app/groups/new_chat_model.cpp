#include "app/groups/new_chat_model.h"

#include <QQmlEngine>
#include <QRegularExpression>

#include "app/chat/chat_view_model.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::groups {

NewChatModel::NewChatModel(QObject* parent) : QObject(parent), storage_(nullptr) {
  connect(&search_, &chat::PeerIdSearch::textChanged, this, [this] {
    emit kandroIdChanged();
    setErrorMessage(std::nullopt);
  });
  connect(&search_, &chat::PeerIdSearch::matchesChanged, this, &NewChatModel::matchesChanged);
}

NewChatModel::~NewChatModel() = default;

bool NewChatModel::isKandroId(const QString& id) {
  if (id.isEmpty()) return false;
  static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{1,24}$"));
  if (!pattern.isValid()) return false;
  // "$" also matches before a final line break; the match must cover it all.
  const QRegularExpressionMatch match = pattern.match(id);
  return match.hasMatch() && match.capturedLength() == id.size();
}

state::AppViewModel* NewChatModel::appViewModel() const { return search_.appViewModel(); }
chat::ChatViewModel* NewChatModel::chatViewModel() const { return search_.chatViewModel(); }

void NewChatModel::setAppViewModel(state::AppViewModel* vm) {
  if (search_.setAppViewModel(vm)) emit modelsChanged();
}

void NewChatModel::setChatViewModel(chat::ChatViewModel* vm) {
  if (search_.setChatViewModel(vm)) emit modelsChanged();
}

void NewChatModel::setStorage(store::StorageService* storage) { storage_ = storage; }

void NewChatModel::setKandroId(const QString& text) { search_.setText(text); }

void NewChatModel::pick(const QString& id) {
  // The field already saying it still counts as an edit.
  if (id == search_.text()) setErrorMessage(std::nullopt);
  search_.pick(id);
}

void NewChatModel::disappear() { search_.disappear(); }

void NewChatModel::setErrorMessage(std::optional<QString> message) {
  if (message == errorMessage_) return;
  errorMessage_ = std::move(message);
  emit errorMessageChanged();
}

QString NewChatModel::create() {
  if (!isKandroId(search_.text())) {
    setErrorMessage(chat::localized("Invalid kandroId format"));
    return {};
  }
  const store::ChatPtr chat = storage().chats().ensureChat(search_.text().toStdString());
  if (!chat) return {};
  if (state::AppViewModel* app = search_.appViewModel()) {
    app->reloadChats();
    app->setContacts(storage().chats().allContacts());
  }
  const QString id = QString::fromStdString(chat->id().toString());
  app::AppNotifications& bus = notices();
  // Closing the sheet may delete this model; nothing below touches it.
  emit dismissRequested();
  emit bus.showChat(id);
  return id;
}

}  // namespace kandro::groups

namespace kandro::groups {

store::StorageService& NewChatModel::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(this), "the new chat sheet");
}

app::AppNotifications& NewChatModel::notices() const {
  return app::givenOrProvided(notices_, qmlEngine(this), "the new chat sheet");
}

}  // namespace kandro::groups
