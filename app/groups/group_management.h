// `GroupManagement`: the management operations of groups and channels
// (roles, members, notifications, settings) and the local state of a left
// room. Each sends one request, changes the store only after a successful
// reply and never retries; several may be in flight at once. A room without
// a stored chat skips the local step.
//
// Thread safety: main thread only. Answers hold it through a QPointer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/groups/group_context.h"

namespace kandro::groups {

class GroupService;

// One page of a group's member list; `next` is the cursor of the following
// page, none once the list is complete.
struct GroupMemberPage {
  std::vector<app::GroupMemberWire> members;
  std::optional<std::uint64_t> next;
};

class GroupManagement : public QObject {
 public:
  GroupManagement(GroupService& groups, GroupContext& context);
  ~GroupManagement() override;

  void setRole(const std::string& roomId, const std::string& userId, const std::string& role,
               GroupTextDone done);
  void setNotifications(const std::string& roomId, bool on, GroupTextDone done);
  void setSettings(const std::string& roomId, const std::string& addBy, GroupTextDone done);
  void applySettings(const std::string& roomId, const std::string& access, GroupTextDone done);
  void removeMember(const std::string& roomId, const std::string& userId, GroupTextDone done);
  // The ids the service added.
  void addMembers(const std::string& roomId, const std::vector<std::string>& userIds,
                  GroupResultDone<std::vector<std::string>> done);
  // Pages of 100; the first page is asked without a cursor. The roles of
  // each page are remembered for the events that follow.
  void loadMembers(const std::string& roomId, std::optional<std::uint64_t> after,
                   GroupResultDone<GroupMemberPage> done);
  // Marks the stored chat (e.g. "left") and clears its role.
  void setLocalState(const std::string& roomId, const std::string& state);

 private:
  // Sends `request`; on success runs `applied` and answers none, else the
  // failure text.
  void sendForText(const app::GroupOpPayload& request, std::function<void()> applied,
                   GroupTextDone done);

  GroupService& groups_;
  GroupContext& context_;
};

}  // namespace kandro::groups
