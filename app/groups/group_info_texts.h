// `GroupInfoTexts`: the texts of the group info screen's header, sections
// and dialogs, each worded for a group or a channel and read from the
// stored chat afresh.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::groups {

class GroupInfoModel;

class GroupInfoTexts : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QString screenTitle READ screenTitle NOTIFY changed)
  Q_PROPERTY(QString groupTitle READ groupTitle NOTIFY changed)
  Q_PROPERTY(QString initial READ initial NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(QString description READ description NOTIFY changed)
  Q_PROPERTY(QString stateLine READ stateLine NOTIFY changed)
  Q_PROPERTY(QString membersHeader READ membersHeader NOTIFY changed)
  Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)
  Q_PROPERTY(QString leaveLabel READ leaveLabel NOTIFY changed)
  Q_PROPERTY(QString leaveMessage READ leaveMessage NOTIFY changed)
  Q_PROPERTY(QString deleteLabel READ deleteLabel NOTIFY changed)
  Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY changed)
  Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY changed)

 public:
  explicit GroupInfoTexts(GroupInfoModel& info) : info_(info) {}

  QString screenTitle() const;
  QString groupTitle() const;
  QString initial() const;
  QString subtitle() const;
  QString description() const;
  QString stateLine() const;
  QString membersHeader() const;
  QString addLabel() const;
  QString leaveLabel() const;
  QString leaveMessage() const;
  QString deleteLabel() const;
  QString deleteMessage() const;
  QString removeTitle() const;

 signals:
  // Follows every change of the chat.
  void changed();

 private:
  GroupInfoModel& info_;
};

}  // namespace kandro::groups
