// `GroupMemberActions`: what the group info screen shows of one member and
// does to members: the member's card, making and removing admins, handing
// ownership over, removing and adding members, and opening a member's
// direct chat. Each operation runs as the screen's task and, once it
// succeeded, reads the group again. A card's name comes from the user's
// contact, else the member's profile, else the id.
//
// Thread safety: main thread only. Answers hold it through a QPointer.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/client/group_payloads.h"
#include "app/groups/group_info_task.h"
#include "app/people/profiles/profile_store.h"
#include "app/store/storage_service.h"

namespace kandro::groups {

class GroupInfoModel;

class GroupMemberActions : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QStringList memberIds READ memberIds NOTIFY changed)

 public:
  // The delay between closing the screen and opening a member's chat.
  static constexpr int kShowChatDelayMs = 400;

  explicit GroupMemberActions(GroupInfoModel& info) : info_(info) {}

  // Where members' profiles come from (the chat view model's store once one
  // is set); a change of a peer's profile redraws the card.
  void setProfiles(profile::ProfileStore* profiles);
  // The display name of the user's contact; none without one.
  std::optional<QString> contactName(const std::string& userId) const;
  // Changes the member's role; `then` follows a success.
  void setRoleOf(const QString& userId, const std::string& role, std::function<void()> then);

  QStringList memberIds() const;
  // What a member's card shows: `userId`, `role`, `isSelf`, `title` ("You"
  // or "Member"), `name`, `showsId`, `initial`, `roleLabel`, `contactId` ("" without a contact)
  // and the actions it is given (`makeAdmin`, `removeAdmin`, `transfer`,
  // `remove`). Empty for an id that is not listed.
  Q_INVOKABLE QVariantMap memberCard(const QString& userId) const;
  Q_INVOKABLE void makeAdmin(const QString& userId);
  Q_INVOKABLE void removeAdmin(const QString& userId);
  Q_INVOKABLE void removeMember(const QString& userId);
  Q_INVOKABLE QString transferMessage(const QString& userId) const;
  Q_INVOKABLE void transferOwnership(const QString& userId);
  Q_INVOKABLE void addMembers(const QStringList& userIds);
  // The app state's contacts read again (after the contact sheet closed).
  Q_INVOKABLE void reloadContacts();
  // Closes the screen and opens the direct chat with the member.
  Q_INVOKABLE void messageMember(const QString& userId);

 signals:
  // Follows every change of the member list, the contacts and the profiles.
  void changed();

 private:
  void runMemberAction(const QString& userId, GroupInfoTask::Operation op);
  const app::GroupMemberWire* listed(const std::string& userId) const;
  store::ContactPtr contactOf(const std::string& userId) const;

  GroupInfoModel& info_;
  QPointer<profile::ProfileStore> profiles_;
  QMetaObject::Connection profilesConnection_;
};

}  // namespace kandro::groups
