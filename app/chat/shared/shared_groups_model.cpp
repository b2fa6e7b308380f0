#include "app/chat/shared/shared_groups_model.h"

#include <set>

#include <QQmlEngine>
#include <QTimer>

#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/state/app_view_model.h"
#include "app/text/emoji.h"

namespace kandro::chat {

std::vector<store::ChatPtr> commonRooms(const std::vector<std::string>& roomIds,
                                        const std::vector<store::ChatPtr>& chats) {
  const std::set<std::string> wanted(roomIds.begin(), roomIds.end());
  std::vector<store::ChatPtr> out;
  for (const auto& chat : chats) {
    if (chat && wanted.count(chat->peerKandroId()) > 0) out.push_back(chat);
  }
  return out;
}

SharedGroupsModel::SharedGroupsModel(QObject* parent) : QAbstractListModel(parent) {}

state::AppViewModel* SharedGroupsModel::appViewModel() const { return appVM_.data(); }

void SharedGroupsModel::setAppViewModel(state::AppViewModel* vm) {
  if (vm == appVM_) return;
  appVM_ = vm;
  emit inputsChanged();
}

void SharedGroupsModel::setUserId(const QString& id) {
  if (id == userId_) return;
  userId_ = id;
  emit inputsChanged();
}

void SharedGroupsModel::load() {
  const int generation = ++generation_;
  state::GroupHost* host = appVM_ ? appVM_->groupHost() : nullptr;
  if (!host || userId_.isEmpty()) {
    apply({});
    return;
  }
  QPointer<SharedGroupsModel> self(this);
  host->commonGroups(userId_.toStdString(), [self, generation](std::vector<std::string> ids) {
    if (self && self->generation_ == generation) self->apply(ids);
  });
}

void SharedGroupsModel::openRoom(const QString& chatId) const {
  if (chatId.isEmpty()) return;
  app::AppNotifications* bus = notices_ != nullptr
                                   ? notices_
                                   : app::providedByEngine<app::AppNotifications>(qmlEngine(this));
  if (bus == nullptr) return;
  QTimer::singleShot(0, bus, [bus, chatId] { emit bus->showChat(chatId); });
}

void SharedGroupsModel::apply(const std::vector<std::string>& roomIds) {
  // The chats as they are now, after the wait.
  std::vector<store::ChatPtr> rooms =
      appVM_ ? commonRooms(roomIds, appVM_->chats()) : std::vector<store::ChatPtr>{};
  const int before = count();
  beginResetModel();
  rooms_ = std::move(rooms);
  endResetModel();
  if (count() != before) emit countChanged();
  emit loaded();
}

int SharedGroupsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant SharedGroupsModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const store::Chat& chat = *rooms_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case ChatIdRole:
      return QString::fromStdString(chat.id().toString());
    case PeerIdRole:
      return QString::fromStdString(chat.peerKandroId());
    case TitleRole:
      return QString::fromStdString(chat.title());
    case InitialRole:
      return QString::fromStdString(text::graphemePrefix(chat.title(), 1));
    default:
      return {};
  }
}

QHash<int, QByteArray> SharedGroupsModel::roleNames() const {
  return {{ChatIdRole, "chatId"},
          {PeerIdRole, "peerId"},
          {TitleRole, "title"},
          {InitialRole, "initial"}};
}

}  // namespace kandro::chat
