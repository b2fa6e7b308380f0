// The typed group operations: each fills one request with its operation
// name and arguments, waits for the reply and picks the fields its caller
// needs. Arguments are not checked here: the service's refusal comes back.
#include "sdk/client/groups/groups.h"

namespace kandro::client {

namespace {

frame::GroupOpPayload request(std::string op, std::string room = {}) {
  frame::GroupOpPayload req;
  req.Op = std::move(op);
  req.RoomID = std::move(room);
  return req;
}

}  // namespace

GroupAnswer<std::string> Groups::CreateGroup(const std::string& type, const std::string& name,
                                             const std::string& desc,
                                             const std::vector<std::string>& members) {
  auto req = request("create");
  req.Type = type;
  req.Name = name;
  req.Desc = desc;
  req.Members = members;
  auto r = GroupOp(std::move(req));
  return {r.value.RoomID, r.err};
}

GroupAnswer<std::vector<std::string>> Groups::AddGroupMembers(
    const std::string& room, const std::vector<std::string>& members) {
  auto req = request("add", room);
  req.Members = members;
  auto r = GroupOp(std::move(req));
  return {r.value.Members, r.err};
}

Status Groups::RemoveGroupMember(const std::string& room, const std::string& user) {
  auto req = request("remove", room);
  req.Members = {user};
  return GroupOp(std::move(req)).err;
}

Status Groups::LeaveGroup(const std::string& room) { return GroupOp(request("leave", room)).err; }

Status Groups::SetGroupRole(const std::string& room, const std::string& user,
                            const std::string& role) {
  auto req = request("role", room);
  req.Members = {user};
  req.Role = role;
  return GroupOp(std::move(req)).err;
}

Status Groups::UpdateGroupMeta(const std::string& room, const std::string& name,
                               const std::string& desc) {
  auto req = request("meta", room);
  req.Name = name;
  req.Desc = desc;
  return GroupOp(std::move(req)).err;
}

Status Groups::UpdateGroupSettings(const std::string& room, const std::string& access,
                                   const std::string& addBy, const std::string& forward) {
  auto req = request("meta", room);
  req.Access = access;
  req.AddBy = addBy;
  req.Forward = forward;
  return GroupOp(std::move(req)).err;
}

Status Groups::DeleteGroup(const std::string& room) { return GroupOp(request("delete", room)).err; }

GroupAnswer<std::string> Groups::GroupInvite(const std::string& room, bool revoke) {
  auto req = request("invite", room);
  req.Revoke = revoke;
  auto r = GroupOp(std::move(req));
  return {r.value.Invite, r.err};
}

GroupAnswer<frame::GroupInfo> Groups::groupCard(const std::string& op, const std::string& room,
                                                const std::string& invite) {
  auto req = request(op, room);
  req.Invite = invite;
  auto r = GroupOp(std::move(req));
  if (!r.err.ok() || r.value.Groups.empty()) return {{}, r.err};
  return {r.value.Groups.front(), okStatus()};
}

GroupAnswer<frame::GroupInfo> Groups::PeekGroup(const std::string& room,
                                                const std::string& invite) {
  return groupCard("peek", room, invite);
}

GroupAnswer<frame::GroupInfo> Groups::JoinGroup(const std::string& room,
                                                const std::string& invite) {
  return groupCard("join", room, invite);
}

Status Groups::SetGroupNotifications(const std::string& room, bool on) {
  auto req = request("notify", room);
  req.On = on;
  return GroupOp(std::move(req)).err;
}

GroupAnswer<std::vector<frame::GroupInfo>> Groups::ListGroups() {
  auto r = GroupOp(request("list"));
  return {r.value.Groups, r.err};
}

GroupAnswer<std::vector<frame::GroupInfo>> Groups::GroupInfo(
    const std::vector<std::string>& rooms) {
  auto req = request("info");
  req.Rooms = rooms;
  auto r = GroupOp(std::move(req));
  return {r.value.Groups, r.err};
}

GroupAnswer<GroupMembersPage> Groups::GroupMembers(const std::string& room, uint64_t after,
                                                   int64_t limit) {
  auto req = request("members", room);
  req.After = after;
  req.Limit = limit;
  auto r = groupOpWithin(std::move(req), kQueryLimit);
  return {{r.value.MemberList, r.value.After, r.value.More}, r.err};
}

GroupAnswer<std::vector<frame::GroupReactions>> Groups::GroupReactions(
    const std::string& room, const std::vector<std::string>& messageIDs,
    const std::vector<std::string>& pollIDs) {
  auto req = request("reactions", room);
  req.MessageIDs = messageIDs;
  req.PollIDs = pollIDs;
  auto r = groupOpWithin(std::move(req), kQueryLimit);
  return {r.value.Reactions, r.err};
}

GroupAnswer<GroupSync> Groups::SyncGroups(
    const std::map<std::string, frame::GroupCursor>& cursors) {
  auto req = request("sync");
  req.Cursors = cursors;
  auto r = groupOpWithin(std::move(req), kQueryLimit);
  return {{r.value.More, r.value.Streams, r.value.Behind, r.value.Gone, r.value.Deleted}, r.err};
}

GroupAnswer<GroupHistoryPage> Groups::GroupHistory(const std::string& room,
                                                   const std::optional<frame::GroupCursor>& before,
                                                   int64_t limit) {
  auto req = request("history", room);
  req.Before = before;
  req.Limit = limit;
  auto r = groupOpWithin(std::move(req), kQueryLimit);
  auto stream = r.value.Streams.find(room);
  return {{r.value.Before, r.value.More, stream == r.value.Streams.end() ? 0 : stream->second},
          r.err};
}

}  // namespace kandro::client
