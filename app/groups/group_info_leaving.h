// `GroupInfoLeaving`: leaving and deleting the group from its info screen.
// `leave()` is the one operation whose refusal "transfer ownership first" is
// no error: it sets `pickSuccessor`, and `chooseNewOwner()` hands ownership
// over and leaves again. A successful leave or deletion asks the screen to
// close.
//
// Thread safety: main thread only. Answers hold it through a QPointer.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::groups {

class GroupInfoModel;

class GroupInfoLeaving : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool pickSuccessor READ pickSuccessor WRITE setPickSuccessor NOTIFY changed)

 public:
  explicit GroupInfoLeaving(GroupInfoModel& info) : info_(info) {}

  bool pickSuccessor() const { return pickSuccessor_; }
  void setPickSuccessor(bool on);

  Q_INVOKABLE void leave();
  Q_INVOKABLE void deleteGroup();
  Q_INVOKABLE void chooseNewOwner(const QString& userId);

 signals:
  void changed();

 private:
  void leaveGroup();

  GroupInfoModel& info_;
  bool pickSuccessor_ = false;
};

}  // namespace kandro::groups
