// `GroupInfoInvite`: the invitation link the info screen's link sheet
// shows. Fetching it runs as the screen's task; the sheet opens once `link`
// is set and `close()` forgets it.
//
// Thread safety: main thread only. Answers hold it through a QPointer.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/groups/group_link.h"

namespace kandro::groups {

class GroupInfoModel;

class GroupInfoInvite : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QString link READ link NOTIFY changed)
  Q_PROPERTY(bool keyed READ keyed NOTIFY changed)

 public:
  explicit GroupInfoInvite(GroupInfoModel& info) : info_(info) {}

  // The link's address, empty while none is shown.
  QString link() const;
  // Whether the link carries an encrypted group's key.
  bool keyed() const;

  // Fetches the current link.
  Q_INVOKABLE void fetch();
  Q_INVOKABLE void close();

 signals:
  void changed();

 private:
  GroupInfoModel& info_;
  std::optional<GroupLink> link_;
};

}  // namespace kandro::groups
