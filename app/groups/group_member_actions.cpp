#include "app/groups/group_member_actions.h"

#include <utility>
#include <vector>

#include <QTimer>

#include "app/chat/chatlist/chat_list_rules.h"
#include "app/client/app_notifications.h"
#include "app/groups/group_info_model.h"
#include "app/groups/group_info_rules.h"
#include "app/groups/group_service.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::groups {

void GroupMemberActions::setProfiles(profile::ProfileStore* profiles) {
  if (profiles == profiles_) return;
  disconnect(profilesConnection_);
  profiles_ = profiles;
  if (profiles_) {
    profilesConnection_ = connect(&profiles_->peers(), &profile::PeerProfiles::peersChanged, &info_,
                                  &GroupInfoModel::membersChanged);
  }
  emit info_.membersChanged();
}

store::ContactPtr GroupMemberActions::contactOf(const std::string& userId) const {
  if (!info_.appViewModel()) return nullptr;
  for (const store::ContactPtr& contact : info_.appViewModel()->contacts()) {
    if (contact->kandroId() == userId) return contact;
  }
  return nullptr;
}

std::optional<QString> GroupMemberActions::contactName(const std::string& userId) const {
  const store::ContactPtr contact = contactOf(userId);
  if (!contact || !contact->displayName()) return std::nullopt;
  return QString::fromStdString(*contact->displayName());
}

QStringList GroupMemberActions::memberIds() const {
  QStringList ids;
  for (const app::GroupMemberWire& m : info_.members()->members())
    ids << QString::fromStdString(m.userId);
  return ids;
}

const app::GroupMemberWire* GroupMemberActions::listed(const std::string& userId) const {
  for (const app::GroupMemberWire& m : info_.members()->members()) {
    if (m.userId == userId) return &m;
  }
  return nullptr;
}

QVariantMap GroupMemberActions::memberCard(const QString& userId) const {
  const app::GroupMemberWire* member = listed(userId.toStdString());
  if (!member) return {};
  const store::ContactPtr contact = contactOf(member->userId);
  profile::ProfileDraft profile;
  if (profiles_) {
    const auto& drafts = profiles_->peers().drafts();
    if (auto it = drafts.find(userId); it != drafts.end()) profile = it->second;
  }
  const MemberDetails details =
      memberDetails(member->userId, contact ? contact->displayName() : std::nullopt, profile);
  const QString name = QString::fromStdString(details.name);
  QStringList phones;
  for (const std::string& phone : details.phones) phones << QString::fromStdString(phone);
  const MemberCardActions actions = memberCardActions(info_.role(), info_.selfId(), *member);
  const bool self = member->userId == info_.selfId();
  QString roleLabel;
  if (member->role != "member")
    roleLabel = chat::localized(member->role == "owner" ? "owner" : "admin");
  return {{"userId", userId},
          {"role", QString::fromStdString(member->role)},
          {"isSelf", self},
          {"title", chat::localized(self ? "You" : "Member")},
          {"name", name},
          {"showsId", name != userId},
          {"initial", chat::avatarInitial(name)},
          {"roleLabel", roleLabel},
          {"organisation", QString::fromStdString(details.organisation)},
          {"phones", phones},
          {"contactId", contact ? QString::fromStdString(contact->id().toString()) : QString()},
          {"makeAdmin", actions.makeAdmin},
          {"removeAdmin", actions.removeAdmin},
          {"transfer", actions.transfer},
          {"remove", actions.remove}};
}

void GroupMemberActions::runMemberAction(const QString& userId, GroupInfoTask::Operation op) {
  if (!listed(userId.toStdString())) return;
  QPointer<GroupMemberActions> self(this);
  info_.task()->run(std::move(op), [self] {
    if (self) self->info_.refresh();
  });
}

void GroupMemberActions::setRoleOf(const QString& userId, const std::string& newRole,
                                   std::function<void()> then) {
  if (!info_.service()) return;
  GroupService* service = info_.service();
  const std::string room = info_.roomId().toStdString();
  info_.task()->run([service, room, id = userId.toStdString(), newRole](
                        auto done) { service->management().setRole(room, id, newRole, done); },
                    std::move(then));
}

void GroupMemberActions::makeAdmin(const QString& userId) {
  if (!info_.service() || !listed(userId.toStdString())) return;
  QPointer<GroupMemberActions> self(this);
  setRoleOf(userId, "admin", [self] {
    if (self) self->info_.refresh();
  });
}

void GroupMemberActions::removeAdmin(const QString& userId) {
  if (!info_.service() || !listed(userId.toStdString())) return;
  QPointer<GroupMemberActions> self(this);
  setRoleOf(userId, "member", [self] {
    if (self) self->info_.refresh();
  });
}

void GroupMemberActions::removeMember(const QString& userId) {
  if (!info_.service()) return;
  GroupService* service = info_.service();
  const std::string room = info_.roomId().toStdString();
  runMemberAction(userId, [service, room, id = userId.toStdString()](auto done) {
    service->management().removeMember(room, id, done);
  });
}

QString GroupMemberActions::transferMessage(const QString& userId) const {
  const QString name =
      userId.isEmpty() ? QString() : info_.members()->memberName(userId.toStdString());
  return name +
         chat::localized(
             " becomes the owner and you become an admin. Only the new owner can undo this.");
}

void GroupMemberActions::transferOwnership(const QString& userId) {
  if (userId.isEmpty()) return;
  QPointer<GroupMemberActions> self(this);
  setRoleOf(userId, "owner", [self] {
    if (self) self->info_.refresh();
  });
}

void GroupMemberActions::addMembers(const QStringList& userIds) {
  if (!info_.service() || userIds.isEmpty()) return;
  std::vector<std::string> ids;
  for (const QString& id : userIds) ids.push_back(id.toStdString());
  GroupService* service = info_.service();
  const std::string room = info_.roomId().toStdString();
  QPointer<GroupMemberActions> self(this);
  info_.task()->run(
      [service, room, ids](auto done) {
        service->management().addMembers(
            room, ids, [done](std::optional<std::vector<std::string>> added, GroupFailure failure) {
              if (added) return done(std::nullopt);
              done(groups::failureText(failure.reason));
            });
      },
      [self] {
        if (self) self->info_.refresh();
      });
}

void GroupMemberActions::reloadContacts() {
  if (info_.appViewModel())
    info_.appViewModel()->setContacts(info_.storage().chats().allContacts());
}

void GroupMemberActions::messageMember(const QString& userId) {
  const store::ChatPtr direct = info_.storage().chats().ensureChat(userId.toStdString());
  if (!direct) return;
  if (info_.appViewModel()) info_.appViewModel()->reloadChats();
  const QString id = QString::fromStdString(direct->id().toString());
  app::AppNotifications* bus = info_.bus();
  // Closing the screen may delete this model; nothing below touches it.
  emit info_.dismissRequested();
  if (bus == nullptr) return;
  QTimer::singleShot(kShowChatDelayMs, bus, [bus, id] { emit bus->showChat(id); });
}

}  // namespace kandro::groups
