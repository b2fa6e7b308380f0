#include "app/groups/group_info_access.h"

#include "app/groups/group_info_model.h"
#include "app/groups/group_info_rules.h"

namespace kandro::groups {

bool GroupInfoAccess::hasRole() const { return info_.role().has_value(); }

bool GroupInfoAccess::isOwner() const {
  return info_.role() == std::optional<std::string>("owner");
}

bool GroupInfoAccess::isAdminRole() const { return isAdmin(info_.role()); }

bool GroupInfoAccess::mayAddMembers() const {
  const store::ChatPtr c = info_.chat();
  return c && canAddMembers(myRole(*c), *c);
}

}  // namespace kandro::groups
