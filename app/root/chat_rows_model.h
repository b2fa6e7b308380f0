// `ChatRowsModel`: the app state's chats as list rows for the chats column.
// Roles: `chatId` (QString), `title` (QString), `kind` (QString: "direct",
// "group", "channel"), `unreadCount` (int). Rows follow the app state's order
// and follow its changes by the chat's id: rows are removed, inserted, moved
// and changed in place, never reset.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>
#include <QPointer>

#include "app/root/root_surfaces.h"

namespace kandro::root {

class ChatRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::root::AppSurface* appVM READ appVM WRITE setAppVM NOTIFY appVMChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { ChatIdRole = Qt::UserRole + 1, TitleRole, KindRole, UnreadCountRole };
  Q_ENUM(Role)

  explicit ChatRowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  AppSurface* appVM() const { return appVM_; }
  void setAppVM(AppSurface* vm);
  int count() const { return static_cast<int>(rows_.size()); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void appVMChanged();
  void countChanged();

 private:
  void reload();

  QPointer<AppSurface> appVM_;
  QList<ChatSummary> rows_;
};

}  // namespace kandro::root
