// `GroupInvites`: joining and looking at a group through an invitation link,
// and getting or replacing a group's link. A link with a key belongs to an
// encrypted group: joining it and replacing its link go through the SDK,
// which holds the group's keys.
//
// Thread safety: main thread only. Answers hold it through a QPointer.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QObject>

#include "app/groups/group_context.h"
#include "app/groups/group_link.h"

namespace kandro::groups {

class GroupService;

class GroupInvites : public QObject {
 public:
  GroupInvites(GroupService& groups, GroupContext& context);
  ~GroupInvites() override;

  // Joins and stores the group; `done` gets the stored chat, or null and the
  // failure.
  void join(const GroupLink& link, std::function<void(store::ChatPtr, GroupFailure)> done);
  // The group behind a link, not stored; an encrypted group's name and
  // description come from its card, opened with the link's key.
  void peek(const GroupLink& link, GroupResultDone<app::GroupInfoWire> done);
  // The current link, or a new one when `replace`; an encrypted group's link
  // carries its key.
  void inviteLink(const std::string& roomId, bool replace, GroupResultDone<GroupLink> done);
  // The key an invitation link of the room carries, none when not held here.
  std::optional<std::string> linkKey(const std::string& roomId);

 private:
  // "join" or "peek": the first group of a successful reply.
  void linkRequest(const std::string& op, const GroupLink& link,
                   GroupResultDone<app::GroupInfoWire> done);
  void joinEncrypted(const GroupLink& link, std::function<void(store::ChatPtr, GroupFailure)> done);
  void encryptedLink(const std::string& roomId, bool replace, GroupResultDone<GroupLink> done);

  GroupService& groups_;
  GroupContext& context_;
};

}  // namespace kandro::groups
