// Who may do what on a group's or channel's information screen: the user's
// role in the chat, who may add members, and which management actions a
// member's card offers. Roles are the texts "owner", "admin" and "member",
// compared whole and case-sensitive; while the chat has any group state
// ("left", "deleted" or another) the user has no role in it.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/client/group_payloads.h"
#include "app/people/profiles/profile_draft.h"
#include "app/store/chat.h"

namespace kandro::groups {

// The user's role in the chat; none while the chat has a group state.
std::optional<std::string> myRole(const store::Chat& chat);
bool isAdmin(const std::optional<std::string>& role);
// Admins always; in a group (never a channel) every member too when the
// group lets members add.
bool canAddMembers(const std::optional<std::string>& role, const store::Chat& chat);
// Never the user themself or the owner; the owner may remove anyone else,
// an admin only plain members.
bool canRemove(const std::optional<std::string>& role, const std::string& selfId,
               const app::GroupMemberWire& member);

// The management actions a member's card is given.
struct MemberCardActions {
  bool makeAdmin = false;
  bool removeAdmin = false;
  bool transfer = false;
  bool remove = false;
  friend bool operator==(const MemberCardActions&, const MemberCardActions&) = default;
};
MemberCardActions memberCardActions(const std::optional<std::string>& role,
                                    const std::string& selfId, const app::GroupMemberWire& member);

// What a member's card says of the member beyond the role: the shown name
// (the contact's display name, else the profile's full name, else the id),
// the job title and organisation joined by ", " (empty values left out) and
// the phone numbers that are not empty, in stored order.
struct MemberDetails {
  std::string name;
  std::string organisation;
  std::vector<std::string> phones;
  friend bool operator==(const MemberDetails&, const MemberDetails&) = default;
};
MemberDetails memberDetails(const std::string& userId,
                            const std::optional<std::string>& contactName,
                            const profile::ProfileDraft& profile);

}  // namespace kandro::groups
