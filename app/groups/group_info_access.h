// `GroupInfoAccess`: what the user's role in the group lets the info screen
// offer, read from the stored chat afresh.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace kandro::groups {

class GroupInfoModel;

class GroupInfoAccess : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool hasRole READ hasRole NOTIFY changed)
  Q_PROPERTY(bool isOwner READ isOwner NOTIFY changed)
  Q_PROPERTY(bool isAdmin READ isAdminRole NOTIFY changed)
  Q_PROPERTY(bool canAddMembers READ mayAddMembers NOTIFY changed)

 public:
  explicit GroupInfoAccess(GroupInfoModel& info) : info_(info) {}

  bool hasRole() const;
  bool isOwner() const;
  bool isAdminRole() const;
  bool mayAddMembers() const;

 signals:
  // Follows every change of the chat.
  void changed();

 private:
  GroupInfoModel& info_;
};

}  // namespace kandro::groups
