#include "app/groups/group_info_rules.h"

namespace kandro::groups {

std::optional<std::string> myRole(const store::Chat& chat) {
  if (chat.groupState()) return std::nullopt;
  return chat.groupRole();
}

bool isAdmin(const std::optional<std::string>& role) {
  return role == std::optional<std::string>("owner") || role == std::optional<std::string>("admin");
}

bool canAddMembers(const std::optional<std::string>& role, const store::Chat& chat) {
  if (isAdmin(role)) return true;
  return role && chat.kind() == store::ChatKind::group &&
         chat.groupAddBy() == std::optional<std::string>("members");
}

bool canRemove(const std::optional<std::string>& role, const std::string& selfId,
               const app::GroupMemberWire& member) {
  if (member.userId == selfId || member.role == "owner") return false;
  if (role == std::optional<std::string>("owner")) return true;
  if (role == std::optional<std::string>("admin")) return member.role == "member";
  return false;
}

MemberCardActions memberCardActions(const std::optional<std::string>& role,
                                    const std::string& selfId, const app::GroupMemberWire& member) {
  const bool removable = canRemove(role, selfId, member);
  const bool owner = role == std::optional<std::string>("owner");
  MemberCardActions actions;
  actions.makeAdmin = removable && member.role == "member";
  actions.removeAdmin = owner && member.role == "admin" && member.userId != selfId;
  actions.transfer = owner && removable;
  actions.remove = removable;
  return actions;
}

MemberDetails memberDetails(const std::string& userId,
                            const std::optional<std::string>& contactName,
                            const profile::ProfileDraft& profile) {
  MemberDetails details;
  details.name = contactName ? *contactName : profile.fullName().value_or(userId);
  for (const profile::ProfileField* field : {&profile.jobTitle, &profile.organization}) {
    if (field->value.empty()) continue;
    if (!details.organisation.empty()) details.organisation += ", ";
    details.organisation += field->value;
  }
  for (const profile::ProfileField& phone : profile.phones) {
    if (!phone.value.empty()) details.phones.push_back(phone.value);
  }
  return details;
}

}  // namespace kandro::groups
