#include "app/chat/detail/forward_targets_model.h"

#include <QQmlEngine>
#include <QVariantMap>

#include "app/chat/chat_view_model.h"
#include "app/client/engine_services.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

store::StorageService& ForwardTargetsModel::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(this), "the forward sheet");
}

ForwardTargetsModel::ForwardTargetsModel(QObject* parent) : QObject(parent), storage_(nullptr) {
  // An empty excluded id still leaves out what has an empty id.
  search_.setExcludedId(QString());
  connect(&search_, &PeerIdSearch::textChanged, this, &ForwardTargetsModel::kandroIdChanged);
  connect(&search_, &PeerIdSearch::matchesChanged, this, &ForwardTargetsModel::matchesChanged);
}

state::AppViewModel* ForwardTargetsModel::appViewModel() const { return search_.appViewModel(); }
ChatViewModel* ForwardTargetsModel::chatViewModel() const { return search_.chatViewModel(); }

void ForwardTargetsModel::setAppViewModel(state::AppViewModel* vm) {
  if (search_.setAppViewModel(vm)) emit modelsChanged();
}

void ForwardTargetsModel::setChatViewModel(ChatViewModel* vm) {
  if (search_.setChatViewModel(vm)) emit modelsChanged();
}

void ForwardTargetsModel::setStorage(store::StorageService* storage) { storage_ = storage; }

void ForwardTargetsModel::setExcludedId(const QString& id) {
  if (id == excludedId_) return;
  excludedId_ = id;
  search_.setExcludedId(id);
  emit excludedIdChanged();
  emit kandroIdChanged();
  emit chatsChanged();
}

void ForwardTargetsModel::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  emit chatsChanged();
}

void ForwardTargetsModel::load() {
  loaded_ = storage().chats().allChats();
  emit chatsChanged();
}

QVariantList ForwardTargetsModel::chats() const {
  QVariantList out;
  const std::string excluded = excludedId_.toStdString();
  const std::string lowered = searchText_.toLower().toStdString();
  for (const store::ChatPtr& chat : loaded_) {
    if (!chat || chat->peerKandroId() == excluded) continue;
    const std::string& kind = chat->kindRaw();
    if (kind == "channel" || (kind == "group" && !chat->canSend())) continue;
    if (!searchText_.isEmpty()) {
      const QString title = QString::fromStdString(chat->title());
      const bool byTitle = title.contains(searchText_, Qt::CaseInsensitive);
      const bool byId = kind != "group" && chat->peerKandroId().find(lowered) != std::string::npos;
      if (!byTitle && !byId) continue;
    }
    out.append(
        QVariantMap{{QStringLiteral("title"), QString::fromStdString(chat->title())},
                    {QStringLiteral("peerId"), QString::fromStdString(chat->peerKandroId())}});
  }
  return out;
}

bool ForwardTargetsModel::canSend() const {
  return !search_.text().isEmpty() && search_.text() != excludedId_;
}

void ForwardTargetsModel::choose(const QString& peerId) {
  if (!peerId.isEmpty()) emitPicked(peerId);
}

void ForwardTargetsModel::send() {
  if (canSend()) emitPicked(search_.text());
}

void ForwardTargetsModel::emitPicked(const QString& id) {
  if (pickedOnce_) return;
  pickedOnce_ = true;
  emit picked(id);
}

}  // namespace kandro::chat
