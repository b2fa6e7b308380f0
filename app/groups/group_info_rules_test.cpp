// The permission matrix of the group information screen: the viewer's role
// (any group state takes it away) against the member's role, and who may add
// members by the group's setting, in groups and channels.
#include "app/groups/group_info_rules.h"

#include <array>

#include <gtest/gtest.h>

#include "app/groups/group_service_fixture.h"

namespace kandro::groups {
namespace {

using Actions = MemberCardActions;
using Role = std::optional<std::string>;

TEST(GroupInfoRulesTest, MemberCardActionsFollowTheRoles) {
  struct Case {
    const char* name;
    Role viewer;
    const char* member;
    bool self;
    Actions want;
  };
  const std::array<Case, 12> cases{{
      {"owner on member", "owner", "member", false, {true, false, true, true}},
      {"owner on admin", "owner", "admin", false, {false, true, true, true}},
      {"owner on other role", "owner", "moderator", false, {false, false, true, true}},
      {"owner on owner", "owner", "owner", false, {}},
      {"owner on self", "owner", "owner", true, {}},
      {"admin on member", "admin", "member", false, {true, false, false, true}},
      {"admin on admin", "admin", "admin", false, {}},
      {"admin on owner", "admin", "owner", false, {}},
      {"admin on self", "admin", "admin", true, {}},
      {"member on member", "member", "member", false, {}},
      {"no role", std::nullopt, "member", false, {}},
      {"case matters", "Owner", "member", false, {}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const app::GroupMemberWire member{c.self ? "me" : "bob", c.member, std::nullopt};
    EXPECT_EQ(memberCardActions(c.viewer, "me", member), c.want);
    EXPECT_EQ(canRemove(c.viewer, "me", member), c.want.remove);
  }
}

TEST(GroupInfoRulesTest, MemberDetailsComeFromTheContactThenTheProfile) {
  using profile::ProfileField;
  auto profileOf = [](const char* given, const char* family, const char* job, const char* org,
                      std::vector<std::string> phones) {
    profile::ProfileDraft p;
    p.givenName.value = given;
    p.familyName.value = family;
    p.jobTitle.value = job;
    p.organization.value = org;
    for (auto& number : phones) p.phones.push_back(ProfileField{number, {}});
    return p;
  };
  struct Case {
    const char* name;
    std::optional<std::string> contact;
    profile::ProfileDraft profile;
    MemberDetails want;
  };
  const std::array cases{
      Case{"stranger", std::nullopt, {}, {"bob", "", {}}},
      Case{"profile name",
           std::nullopt,
           profileOf("Bob", "Stone", "", "", {}),
           {"Bob Stone", "", {}}},
      Case{"contact name wins",
           std::string("Bobby"),
           profileOf("Bob", "Stone", "", "", {}),
           {"Bobby", "", {}}},
      Case{"job title alone",
           std::nullopt,
           profileOf("", "", "Pilot", "", {}),
           {"bob", "Pilot", {}}},
      Case{"organisation alone",
           std::nullopt,
           profileOf("", "", "", "Harbour Ltd", {}),
           {"bob", "Harbour Ltd", {}}},
      Case{"both, job first",
           std::nullopt,
           profileOf("", "", "Pilot", "Harbour Ltd", {}),
           {"bob", "Pilot, Harbour Ltd", {}}},
      Case{"empty phones left out, order kept",
           std::nullopt,
           profileOf("", "", "", "", {"", "+1 555 0101", "", "+44 20 7946 0000"}),
           {"bob", "", {"+1 555 0101", "+44 20 7946 0000"}}},
      Case{"only empty phones", std::nullopt, profileOf("", "", "", "", {"", ""}), {"bob", "", {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(memberDetails("bob", c.contact, c.profile), c.want);
  }
}

class GroupInfoRulesChatTest : public testing::GroupServiceFixture {};

TEST_F(GroupInfoRulesChatTest, RoleAndAddingFollowStateKindAndSetting) {
  struct Case {
    const char* name;
    store::ChatKind kind;
    Role role;
    Role state;
    Role addBy;
    Role wantRole;
    bool wantAdmin;
    bool wantAdd;
  };
  const std::array<Case, 9> cases{{
      {"owner", store::ChatKind::group, "owner", std::nullopt, std::nullopt, "owner", true, true},
      {"admin of channel", store::ChatKind::channel, "admin", std::nullopt, std::nullopt, "admin",
       true, true},
      {"member, admins add", store::ChatKind::group, "member", std::nullopt, "admins", "member",
       false, false},
      {"member, members add", store::ChatKind::group, "member", std::nullopt, "members", "member",
       false, true},
      {"member, no setting", store::ChatKind::group, "member", std::nullopt, std::nullopt, "member",
       false, false},
      {"channel subscriber", store::ChatKind::channel, "member", std::nullopt, "members", "member",
       false, false},
      {"left owner", store::ChatKind::group, "owner", "left", "members", std::nullopt, false,
       false},
      {"deleted", store::ChatKind::group, "admin", "deleted", std::nullopt, std::nullopt, false,
       false},
      {"other state", store::ChatKind::group, "member", "gone", "members", std::nullopt, false,
       false},
  }};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::ChatPtr chat = roomChat("g-" + std::to_string(++n), c.kind);
    chat->setGroupRole(c.role);
    chat->setGroupState(c.state);
    chat->setGroupAddBy(c.addBy);
    const Role role = myRole(*chat);
    EXPECT_EQ(role, c.wantRole);
    EXPECT_EQ(isAdmin(role), c.wantAdmin);
    EXPECT_EQ(canAddMembers(role, *chat), c.wantAdd);
  }
}

}  // namespace
}  // namespace kandro::groups
