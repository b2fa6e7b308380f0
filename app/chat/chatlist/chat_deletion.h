// `ChatDeletion`: the delete and leave flow of the chat list's rows
// (`ChatListModel::deletion`). A row's delete item opens the close alert for
// an open room (leave, or delete for everyone when the user owns it) and the
// delete alert for any other chat; a room operation that fails shows its
// error until dismissed.
//
// Thread safety: main thread only, like the list that owns it.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/chat/chatlist/room_actions.h"
#include "app/store/storage_service.h"

namespace kandro::chat {

class ChatListModel;

class ChatDeletion : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The delete and leave flow of a ChatListModel")
  Q_PROPERTY(bool deleteAlertShown READ deleteAlertShown NOTIFY deleteAlertChanged)
  Q_PROPERTY(QString deleteAlertTitle READ deleteAlertTitle NOTIFY deleteAlertChanged)
  Q_PROPERTY(QString deleteAlertMessage READ deleteAlertMessage NOTIFY deleteAlertChanged)
  Q_PROPERTY(bool closeAlertShown READ closeAlertShown NOTIFY closeAlertChanged)
  Q_PROPERTY(QString closeAlertTitle READ closeAlertTitle NOTIFY closeAlertChanged)
  Q_PROPERTY(QString closeAlertMessage READ closeAlertMessage NOTIFY closeAlertChanged)
  Q_PROPERTY(QString closeAlertConfirm READ closeAlertConfirm NOTIFY closeAlertChanged)
  Q_PROPERTY(QString roomError READ roomError NOTIFY roomErrorChanged)
  Q_PROPERTY(bool roomErrorShown READ roomErrorShown NOTIFY roomErrorChanged)

 public:
  // `list` owns the part and outlives it.
  explicit ChatDeletion(ChatListModel& list);

  // The room operations to use instead of the app's group service (the
  // list's app view model's); with neither, leaving and deleting rooms fail
  // with a notice that groups are not available.
  void setRoomActions(RoomActions* actions) { roomActions_ = actions; }

  bool deleteAlertShown() const { return deleteAlertShown_; }
  QString deleteAlertTitle() const;
  QString deleteAlertMessage() const;
  bool closeAlertShown() const { return roomToClose_ != nullptr; }
  QString closeAlertTitle() const;
  QString closeAlertMessage() const;
  QString closeAlertConfirm() const;
  QString roomError() const { return roomError_.value_or(QString()); }
  bool roomErrorShown() const { return roomError_.has_value(); }

  // The row's delete item: the close alert for an open room, else the delete
  // alert. An unknown id does nothing.
  Q_INVOKABLE void requestDelete(const QString& chatId);
  // The delete alert's "Delete": removes the chat and its messages.
  Q_INVOKABLE void confirmDelete();
  Q_INVOKABLE void dismissDeleteAlert();
  // The close alert's destructive button: leaves, or deletes for everyone.
  Q_INVOKABLE void confirmClose();
  Q_INVOKABLE void dismissCloseAlert();
  Q_INVOKABLE void dismissRoomError();

 signals:
  void deleteAlertChanged();
  void closeAlertChanged();
  void roomErrorChanged();

 private:
  void deleteChat(const store::ChatPtr& chat);
  void closeRoom(const store::ChatPtr& chat, bool deleteForEveryone);
  void setRoomError(std::optional<QString> error);
  RoomActions* roomActions() const;

  ChatListModel& list_;
  RoomActions* roomActions_ = nullptr;
  store::ChatPtr chatToDelete_;
  bool deleteAlertShown_ = false;
  store::ChatPtr roomToClose_;
  std::optional<QString> roomError_;
};

}  // namespace kandro::chat
