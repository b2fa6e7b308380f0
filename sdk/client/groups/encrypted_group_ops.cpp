// Encrypted groups: whether they can be used, creating one (keys stored
// first, the name and description only inside the sealed card, the first
// epoch to the members), and reading, replacing and renaming its card.
#include "sdk/client/groups/groups.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

bool Groups::EncryptedGroupsSupported() {
  return env_.keys && env_.keys() != nullptr && env_.serverEncryptedGroups &&
         env_.serverEncryptedGroups() && env_.usable();
}

GroupAnswer<CreatedGroup> Groups::CreateEncryptedGroup(const std::string& name,
                                                       const std::string& desc,
                                                       const std::vector<std::string>& members) {
  if (!EncryptedGroupsSupported()) return {{}, ErrEncryptedGroupsUnavailable};
  if (members.size() + 1 > kMaxEncryptedMembers) return {{}, ErrTooManyGroupMembers};
  auto keys = env_.keys();
  // Kept before the group exists: a store that cannot hold them fails here,
  // not after the service made a group nobody could open.
  auto staged = keys->groupEpochs().keyring().stageGroupKeys();
  if (!staged.ok()) return {{}, staged.error()};
  GroupCard card;
  card.Name = name;
  card.Desc = desc;
  auto sealed = sealCard(staged->keys.Card, card);
  if (!sealed.ok()) {
    keys->groupEpochs().keyring().dropStagedGroup(*staged);
    return {{}, sealed.error()};
  }
  frame::GroupOpPayload req;
  req.Op = "create";
  req.Type = "group";
  req.E2E = true;
  req.Members = members;
  req.Card = std::move(*sealed);
  auto reply = GroupOp(std::move(req));
  if (!reply.err.ok()) {
    keys->groupEpochs().keyring().dropStagedGroup(*staged);
    return {{}, reply.err};
  }
  CreatedGroup made{reply.value.RoomID, reply.value.Members};
  if (Status s = keys->groupEpochs().keyring().adoptStagedGroup(*staged, made.RoomID); !s.ok())
    return {made, s};
  keys->groupEpochs().keyring().noteEncryptedGroup(made.RoomID, true);

  // Keys go only to users the caller asked for: a reply naming others does
  // not hand them the group.
  const std::vector<std::string> invited = askedAndListed(members, made.Members);
  const std::string self = env_.selfID();
  const int64_t joined = env_.clock.unixNanos() / 1'000'000;
  std::vector<frame::GroupMemberInfo> list;
  if (!self.empty()) list.push_back(frame::GroupMemberInfo{self, "owner", joined});
  for (const auto& m : invited) list.push_back(frame::GroupMemberInfo{m, "member", joined});
  keys->membership().setGroupMembers(made.RoomID, list, env_.clock.now());

  std::vector<std::string> recipients = invited;
  if (!self.empty()) recipients.push_back(self);
  sendGroupEpoch(made.RoomID, "create", staged->keys.Card, staged->keys.Epochs, recipients);
  return {made, okStatus()};
}

Status Groups::SetGroupCard(const std::string& group, const GroupCard& card) {
  if (!EncryptedGroupsSupported()) return ErrEncryptedGroupsUnavailable;
  auto held = env_.keys()->groupEpochs().keyring().groupKeysOf(group);
  if (!held) return ErrNoGroupEpoch;
  auto sealed = sealCard(held->Card, card);
  if (!sealed.ok()) return sealed.error();
  frame::GroupOpPayload req;
  req.Op = "meta";
  req.RoomID = group;
  req.Card = std::move(*sealed);
  return GroupOp(std::move(req)).err;
}

std::pair<GroupCard, bool> Groups::OpenGroupCard(const std::string& group, std::string_view text) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys) return {GroupCard{}, false};
  auto held = keys->groupEpochs().keyring().groupKeysOf(group);
  if (!held) return {GroupCard{}, false};
  return openCard(held->Card, text);
}

Result<GroupCard> Groups::currentCard(const std::string& group) {
  frame::GroupOpPayload req;
  req.Op = "info";
  req.Rooms = {group};
  auto reply = GroupOp(std::move(req));
  if (!reply.err.ok()) return errors::wrap(reply.err, "group card not read");
  if (reply.value.Groups.size() != 1) {
    return errors::format("group card not read: {} groups listed", reply.value.Groups.size());
  }
  auto [card, ok] = OpenGroupCard(group, reply.value.Groups.front().Card);
  if (!ok) return ErrCardDoesNotOpen;
  return card;
}

Status Groups::RenameGroup(const std::string& group, const std::string& name,
                           const std::string& desc) {
  if (!EncryptedGroupsSupported()) return ErrEncryptedGroupsUnavailable;
  auto card = currentCard(group);
  if (!card.ok()) return card.error();
  card->Name = name;
  card->Desc = desc;
  return SetGroupCard(group, *card);
}

}  // namespace kandro::client
