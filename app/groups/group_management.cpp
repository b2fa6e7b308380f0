// GroupManagement: roles, members, notifications, settings and the local
// state of a left room.
#include "app/groups/group_management.h"

#include <utility>

#include <QPointer>

#include "app/groups/group_failure.h"
#include "app/groups/group_service.h"

namespace kandro::groups {
namespace {

constexpr std::int64_t kMemberPage = 100;

app::GroupOpPayload withMembers(const char* op, const std::string& roomId,
                                std::vector<std::string> members) {
  app::GroupOpPayload request(op, roomId);
  request.members = std::move(members);
  return request;
}

}  // namespace

GroupManagement::GroupManagement(GroupService& groups, GroupContext& context)
    : groups_(groups), context_(context) {}

GroupManagement::~GroupManagement() = default;

void GroupManagement::sendForText(const app::GroupOpPayload& request, std::function<void()> applied,
                                  GroupTextDone done) {
  QPointer<GroupManagement> self(this);
  groups_.channel().send(request,
                         [self, applied = std::move(applied), done](app::GroupOpPayload reply) {
                           if (!reply.succeeded()) return done(groups::failureText(reply.error));
                           if (self && applied) applied();
                           done(std::nullopt);
                         });
}

void GroupManagement::setLocalState(const std::string& roomId, const std::string& state) {
  store::ChatPtr chat = context_.storage.chats().chat(roomId);
  if (!chat) return;
  chat->setGroupState(state);
  chat->setGroupRole(std::nullopt);
  context_.storage.saveChanges();
  if (context_.hooks.onChatsChanged) context_.hooks.onChatsChanged();
}

void GroupManagement::setRole(const std::string& roomId, const std::string& userId,
                              const std::string& role, GroupTextDone done) {
  app::GroupOpPayload request = withMembers("role", roomId, {userId});
  request.role = role;
  sendForText(request, {}, std::move(done));
}

void GroupManagement::setNotifications(const std::string& roomId, bool on, GroupTextDone done) {
  app::GroupOpPayload request("notify", roomId);
  request.on = on;
  sendForText(
      request,
      [this, roomId, on] {
        store::ChatPtr chat = context_.storage.chats().chat(roomId);
        if (!chat) return;
        applyNotify(*chat, on);
        context_.storage.saveChanges();
        if (context_.hooks.onChatsChanged) context_.hooks.onChatsChanged();
      },
      std::move(done));
}

void GroupManagement::setSettings(const std::string& roomId, const std::string& addBy,
                                  GroupTextDone done) {
  app::GroupOpPayload request("meta", roomId);
  request.addBy = addBy;
  sendForText(request, {}, std::move(done));
}

void GroupManagement::applySettings(const std::string& roomId, const std::string& access,
                                    GroupTextDone done) {
  app::GroupOpPayload request("meta", roomId);
  request.access = access;
  sendForText(request, {}, std::move(done));
}

void GroupManagement::removeMember(const std::string& roomId, const std::string& userId,
                                   GroupTextDone done) {
  sendForText(withMembers("remove", roomId, {userId}), {}, std::move(done));
}

void GroupManagement::addMembers(const std::string& roomId, const std::vector<std::string>& userIds,
                                 GroupResultDone<std::vector<std::string>> done) {
  groups_.channel().send(withMembers("add", roomId, userIds), [done](app::GroupOpPayload reply) {
    if (!reply.succeeded()) return done(std::nullopt, GroupFailure{reply.error.value_or("")});
    done(reply.members.value_or(std::vector<std::string>{}), GroupFailure{});
  });
}

void GroupManagement::loadMembers(const std::string& roomId, std::optional<std::uint64_t> after,
                                  GroupResultDone<GroupMemberPage> done) {
  app::GroupOpPayload request("members", roomId);
  request.after = after;
  request.limit = kMemberPage;
  QPointer<GroupManagement> self(this);
  groups_.channel().send(request, [self, roomId, done](app::GroupOpPayload reply) {
    if (!reply.succeeded()) return done(std::nullopt, GroupFailure{reply.error.value_or("")});
    GroupMemberPage page;
    page.members = reply.memberList.value_or(std::vector<app::GroupMemberWire>{});
    if (reply.more == std::optional<bool>(true)) page.next = reply.after;
    if (self) self->groups_.events().noteMembers(roomId, page.members);
    done(std::move(page), GroupFailure{});
  });
}

}  // namespace kandro::groups
