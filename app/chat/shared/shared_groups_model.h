// `SharedGroupsModel`: the group chats the signed-in user has in common with
// one other user. The service names the rooms; the model lists, in the chat
// list's order, the chats of the app state whose peer id is one of them, so
// a room without a stored chat is not listed. A failed or unanswered
// request lists nothing.
//
// Roles: `chatId` (UUID text), `peerId` (the room id), `title`, `initial`
// (the title's first user-perceived character, "" for an empty title).
//
// Thread safety: main thread only. An answer that arrives after the model is
// gone, or after a newer `load`, is dropped.
#pragma once

#include <string>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>

#include "app/store/storage_service.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")

namespace kandro::app {
class AppNotifications;
}

namespace kandro::state {
class AppViewModel;
}

namespace kandro::chat {

// The chats, in their order, whose peer id is among `roomIds`.
std::vector<store::ChatPtr> commonRooms(const std::vector<std::string>& roomIds,
                                        const std::vector<store::ChatPtr>& chats);

class SharedGroupsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY inputsChanged)
  // The other user's id.
  Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY inputsChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { ChatIdRole = Qt::UserRole + 1, PeerIdRole, TitleRole, InitialRole };
  Q_ENUM(Role)

  explicit SharedGroupsModel(QObject* parent = nullptr);

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  const QString& userId() const { return userId_; }
  void setUserId(const QString& id);
  int count() const { return static_cast<int>(rooms_.size()); }
  const std::vector<store::ChatPtr>& rooms() const { return rooms_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The bus a room is shown on; unset, the one its QML engine was given
  // (none: nothing is shown). It must outlive the model.
  void setNotices(app::AppNotifications* notices) { notices_ = notices; }

  // Asks the service again; the list changes when the answer is in.
  Q_INVOKABLE void load();
  // Shows the chat `chatId` in a later turn of the main thread, once the
  // sheet that asks has closed.
  Q_INVOKABLE void openRoom(const QString& chatId) const;

 signals:
  void inputsChanged();
  void countChanged();
  // An answer was applied (tests and screens wait for it).
  void loaded();

 private:
  void apply(const std::vector<std::string>& roomIds);

  QPointer<state::AppViewModel> appVM_;
  QString userId_;
  std::vector<store::ChatPtr> rooms_;
  int generation_ = 0;
  app::AppNotifications* notices_ = nullptr;
};

}  // namespace kandro::chat
