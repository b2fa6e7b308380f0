#include "internal/ids/group_id.h"

#include <gtest/gtest.h>

namespace kandro::ids {
namespace {

TEST(GroupIdTest, OnlyIdsThatBeginWithTheGroupPrefixNameAGroup) {
  const struct {
    std::string_view id;
    bool group;
  } cases[] = {
      {"g-1", true},  {"g-", true},   {"g-room-7", true}, {"", false},     {"g", false},
      {"g_1", false}, {"G-1", false}, {"alice", false},   {"xg-1", false}, {"e2eg-1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isGroupId(c.id), c.group) << c.id;
}

}  // namespace
}  // namespace kandro::ids
