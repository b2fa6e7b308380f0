#include "app/client/group_event_line.h"

#include <array>

#include <gtest/gtest.h>

namespace kandro::app {
namespace {

TEST(GroupEventLineTest, LinesTable) {
  struct Case {
    const char* name;
    std::optional<std::string> kind;
    std::optional<std::string> body;
    const char* sender;
    const char* line;
  };
  const std::array cases{
      Case{"created by a user", "group_created", "{}", "alice", "alice created the group"},
      Case{"created by the channel", "group_created", "{}", "g-1", "Channel created"},
      Case{"added by someone else", "member_added", R"({"members":["bob","carol"]})", "alice",
           "alice added bob, carol"},
      Case{"added oneself", "member_added", R"({"members":["bob"]})", "bob", "bob joined"},
      Case{"added in a channel", "member_added", R"({"members":["bob"]})", "g-1", "bob joined"},
      Case{"removed by someone else", "member_removed", R"({"members":["bob"]})", "alice",
           "alice removed bob"},
      Case{"left oneself", "member_removed", R"({"members":["bob"]})", "bob", "bob left"},
      Case{"removed in a channel", "member_removed", R"({"members":["bob"]})", "g-1", "bob left"},
      Case{"role owner", "role_changed", R"({"members":["bob"],"role":"owner"})", "a",
           "bob is now the owner"},
      Case{"role admin", "role_changed", R"({"members":["bob"],"role":"admin"})", "a",
           "bob is now an admin"},
      Case{"role other", "role_changed", R"({"members":["bob"],"role":"moderator"})", "a",
           "bob is now a member"},
      Case{"role without body", "role_changed", std::nullopt, "a", " is now a member"},
      Case{"owner named", "owner_changed", R"({"owner":"dave","members":["erin"]})", "a",
           "dave is now the owner"},
      Case{"owner from members", "owner_changed", R"({"members":["erin"]})", "a",
           "erin is now the owner"},
      Case{"new name", "meta_changed", R"({"name":"Team"})", "a",
           "The name is now \u201cTeam\u201d"},
      Case{"empty name with avatar", "meta_changed", R"({"name":"","avatar":{"rev":1}})", "a",
           "The photo changed"},
      Case{"settings", "meta_changed", R"({"add_by":"admins"})", "a", "The settings changed"},
      Case{"meta body not json", "meta_changed", "{", "a", "The settings changed"},
      Case{"group deleted", "group_deleted", "{}", "alice", "This group was deleted"},
      Case{"channel deleted", "group_deleted", "{}", "g-1", "This channel was deleted"},
      Case{"blocked", "blocked", std::nullopt, "g-1",
           "Blocked by Kandro's moderation: nothing new can be posted"},
      Case{"unblocked", "unblocked", std::nullopt, "g-1", "Kandro's moderation lifted the block"},
      Case{"kind is case-sensitive", "Blocked", std::nullopt, "g-1", ""},
      Case{"other kind", "post", "{}", "a", ""},
      Case{"no kind", std::nullopt, "{}", "a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(groupEventLine(c.kind, c.body, c.sender).toStdString(), c.line);
  }
}

TEST(GroupEventLineTest, SystemNoticeLineFallsBackForOtherKinds) {
  EXPECT_EQ(systemNoticeLine("member_added", R"({"members":["b"]})", "a"), "a added b");
  EXPECT_EQ(systemNoticeLine("call_missed", "Missed call", "a"), "Missed call");
  EXPECT_EQ(systemNoticeLine("call_missed", "", "a"), "call_missed");
  EXPECT_EQ(systemNoticeLine(std::nullopt, std::nullopt, "a"), "");
}

}  // namespace
}  // namespace kandro::app
