// GroupService: the management operations of groups and channels (roles,
// members, notifications, settings) and the local state of a left room.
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

void GroupService::sendForText(const app::GroupOpPayload& request, std::function<void()> applied,
                               TextDone done) {
  QPointer<GroupService> self(this);
  send(request, [self, applied = std::move(applied), done](app::GroupOpPayload reply) {
    if (!reply.succeeded()) return done(groups::failureText(reply.error));
    if (self && applied) applied();
    done(std::nullopt);
  });
}

void GroupService::setLocalState(const std::string& roomId, const std::string& state) {
  store::ChatPtr chat = storage_.chat(roomId);
  if (!chat) return;
  chat->setGroupState(state);
  chat->setGroupRole(std::nullopt);
  storage_.saveChanges();
  if (hooks_.onChatsChanged) hooks_.onChatsChanged();
}

void GroupService::setRole(const std::string& roomId, const std::string& userId,
                           const std::string& role, TextDone done) {
  app::GroupOpPayload request = withMembers("role", roomId, {userId});
  request.role = role;
  sendForText(request, {}, std::move(done));
}

void GroupService::setNotifications(const std::string& roomId, bool on, TextDone done) {
  app::GroupOpPayload request("notify", roomId);
  request.on = on;
  sendForText(
      request,
      [this, roomId, on] {
        store::ChatPtr chat = storage_.chat(roomId);
        if (!chat) return;
        applyNotify(*chat, on);
        storage_.saveChanges();
        if (hooks_.onChatsChanged) hooks_.onChatsChanged();
      },
      std::move(done));
}

void GroupService::setSettings(const std::string& roomId, const std::string& addBy, TextDone done) {
  app::GroupOpPayload request("meta", roomId);
  request.addBy = addBy;
  sendForText(request, {}, std::move(done));
}

void GroupService::applySettings(const std::string& roomId, const std::string& access,
                                 TextDone done) {
  app::GroupOpPayload request("meta", roomId);
  request.access = access;
  sendForText(request, {}, std::move(done));
}

void GroupService::removeMember(const std::string& roomId, const std::string& userId,
                                TextDone done) {
  sendForText(withMembers("remove", roomId, {userId}), {}, std::move(done));
}

void GroupService::addMembers(const std::string& roomId, const std::vector<std::string>& userIds,
                              ResultDone<std::vector<std::string>> done) {
  send(withMembers("add", roomId, userIds), [done](app::GroupOpPayload reply) {
    if (!reply.succeeded()) return done(std::nullopt, GroupFailure{reply.error.value_or("")});
    done(reply.members.value_or(std::vector<std::string>{}), GroupFailure{});
  });
}

void GroupService::loadMembers(const std::string& roomId, std::optional<std::uint64_t> after,
                               ResultDone<GroupMemberPage> done) {
  app::GroupOpPayload request("members", roomId);
  request.after = after;
  request.limit = kMemberPage;
  QPointer<GroupService> self(this);
  send(request, [self, roomId, done](app::GroupOpPayload reply) {
    if (!reply.succeeded()) return done(std::nullopt, GroupFailure{reply.error.value_or("")});
    GroupMemberPage page;
    page.members = reply.memberList.value_or(std::vector<app::GroupMemberWire>{});
    if (reply.more == std::optional<bool>(true)) page.next = reply.after;
    if (self) self->noteMembers(roomId, page.members);
    done(std::move(page), GroupFailure{});
  });
}

}  // namespace kandro::groups
