// `GroupInfoSettings`: the group's notifications and who may add members,
// as the info screen shows and changes them. A change runs as the screen's
// task; the stored chat shows the outcome.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::groups {

class GroupInfoModel;

class GroupInfoSettings : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool notificationsOn READ notificationsOn NOTIFY changed)
  Q_PROPERTY(bool showsAddBy READ showsAddBy NOTIFY changed)
  Q_PROPERTY(QString addBy READ addBy NOTIFY changed)

 public:
  explicit GroupInfoSettings(GroupInfoModel& info) : info_(info) {}

  bool notificationsOn() const;
  // Only a group's owner chooses who may add members.
  bool showsAddBy() const;
  // "members" or "admins".
  QString addBy() const;

  Q_INVOKABLE void setNotifications(bool on);
  Q_INVOKABLE void chooseAddBy(const QString& value);

 signals:
  // Follows every change of the chat.
  void changed();

 private:
  GroupInfoModel& info_;
};

}  // namespace kandro::groups
