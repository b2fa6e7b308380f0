#include "app/root/chat_rows_model.h"

#include <QSet>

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

namespace {

bool sameRow(const ChatSummary& a, const ChatSummary& b) {
  return a.title == b.title && a.kind == b.kind && a.hasGroupState == b.hasGroupState &&
         a.unreadCount == b.unreadCount;
}

}  // namespace

void ChatRowsModel::reload() {
  const int before = count();
  const QList<ChatSummary> wanted = appVM_ ? appVM_->chats() : QList<ChatSummary>();
  // Rows whose chat is gone leave first, from the end.
  QSet<QString> keep;
  for (const ChatSummary& row : wanted) keep.insert(row.id);
  for (int i = count() - 1; i >= 0; --i) {
    if (keep.contains(rows_.at(i).id)) continue;
    beginRemoveRows({}, i, i);
    rows_.removeAt(i);
    endRemoveRows();
  }
  // Then each chat's row is moved to, inserted at or changed in its place.
  for (int i = 0; i < wanted.size(); ++i) {
    const ChatSummary& want = wanted.at(i);
    int at = -1;
    for (int j = i; j < count(); ++j) {
      if (rows_.at(j).id == want.id) {
        at = j;
        break;
      }
    }
    if (at < 0) {
      beginInsertRows({}, i, i);
      rows_.insert(i, want);
      endInsertRows();
      continue;
    }
    if (at != i) {
      beginMoveRows({}, at, at, {}, i);
      rows_.move(at, i);
      endMoveRows();
    }
    if (!sameRow(rows_.at(i), want)) {
      rows_[i] = want;
      emit dataChanged(index(i), index(i));
    }
  }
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
