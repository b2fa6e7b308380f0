#include "app/root/chat_rows_model.h"

namespace kandro::root {

void ChatRowsModel::setAppVM(AppSurface* vm) {
  if (appVM_ == vm) {
    return;
  }
  if (appVM_) {
    appVM_->disconnect(this);
  }
  appVM_ = vm;
  if (appVM_) {
    connect(appVM_, &AppSurface::chatsChanged, this, &ChatRowsModel::reload);
  }
  emit appVMChanged();
  reload();
}

void ChatRowsModel::reload() {
  const int before = count();
  beginResetModel();
  rows_ = appVM_ ? appVM_->chats() : QList<ChatSummary>();
  endResetModel();
  if (count() != before) {
    emit countChanged();
  }
}

int ChatRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant ChatRowsModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const ChatSummary& row = rows_.at(index.row());
  switch (role) {
    case ChatIdRole:
      return row.id;
    case Qt::DisplayRole:
    case TitleRole:
      return row.title;
    case KindRole:
      return row.kind;
    case UnreadCountRole:
      return row.unreadCount;
    default:
      return {};
  }
}

QHash<int, QByteArray> ChatRowsModel::roleNames() const {
  return {{ChatIdRole, "chatId"},
          {TitleRole, "title"},
          {KindRole, "kind"},
          {UnreadCountRole, "unreadCount"}};
}

}  // namespace kandro::root
