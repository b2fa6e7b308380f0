// The information screen's member list on the real group service: paging
// and merging, the loads it refuses, and how failures show.
#include "app/groups/group_members_model.h"

#include <gtest/gtest.h>

#include "app/groups/group_service_fixture.h"

namespace kandro::groups {
namespace {

using nlohmann::json;

json member(const char* id, const char* role) { return {{"user_id", id}, {"role", role}}; }

class GroupMembersModelTest : public testing::GroupServiceFixture {
 protected:
  void SetUp() override {
    GroupServiceFixture::SetUp();
    model_.setService(service_.get());
    model_.setSelfId("me");
    model_.setContactName([](const std::string& id) -> std::optional<QString> {
      if (id == "bob") return QString("Bob Builder");
      return std::nullopt;
    });
  }

  store::ChatPtr useChat(store::ChatKind kind, const char* role) {
    store::ChatPtr chat = roomChat("g-1", kind);
    chat->setGroupRole(std::string(role));
    model_.setChat(chat);
    return chat;
  }

  QVariant row(int i, GroupMembersModel::Role role) const {
    return model_.data(model_.index(i), role);
  }

  GroupMembersModel model_;
};

TEST_F(GroupMembersModelTest, PagesMergeByUserIdAndResetReplaces) {
  useChat(store::ChatKind::group, "member");
  model_.loadMembers(true);
  model_.loadMembers(false);
  ASSERT_EQ(sent_.size(), 1u) << "a load during another is dropped";
  EXPECT_EQ(sent_[0].op, "members");
  EXPECT_FALSE(sent_[0].after);
  EXPECT_EQ(sent_[0].limit, 100);
  answer(1,
         {{"ok", true},
          {"member_list", {member("me", "member"), member("bob", "admin"), member("ann", "owner")}},
          {"more", true},
          {"after", 7}});
  ASSERT_EQ(model_.rowCount(), 3);
  EXPECT_TRUE(model_.hasMore());
  EXPECT_EQ(row(0, GroupMembersModel::NameRole), "You");
  EXPECT_EQ(row(0, GroupMembersModel::ShowsIdRole), true);
  EXPECT_EQ(row(0, GroupMembersModel::RoleLabelRole), "");
  EXPECT_EQ(row(1, GroupMembersModel::NameRole), "Bob Builder");
  EXPECT_EQ(row(1, GroupMembersModel::InitialRole), "B");
  EXPECT_EQ(row(1, GroupMembersModel::RoleLabelRole), "admin");
  EXPECT_EQ(row(2, GroupMembersModel::NameRole), "ann");
  EXPECT_EQ(row(2, GroupMembersModel::ShowsIdRole), false);
  EXPECT_EQ(row(2, GroupMembersModel::RoleLabelRole), "owner");

  // The next page: a listed member is replaced in place, a new one appended.
  model_.loadMembers(false);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].after, 7u);
  answer(2, {{"ok", true}, {"member_list", {member("bob", "member"), member("cy", "mod")}}});
  ASSERT_EQ(model_.rowCount(), 4);
  EXPECT_EQ(row(1, GroupMembersModel::UserIdRole), "bob");
  EXPECT_EQ(row(1, GroupMembersModel::RoleLabelRole), "");
  EXPECT_EQ(row(3, GroupMembersModel::RoleLabelRole), "admin") << "any other role reads admin";
  EXPECT_FALSE(model_.hasMore());

  model_.loadMembers(true);
  answer(3, {{"ok", true}, {"member_list", {member("ann", "owner")}}});
  EXPECT_EQ(model_.rowCount(), 1);
}

TEST_F(GroupMembersModelTest, NoRoleLoadsNothingAndFailuresKeepTheList) {
  store::ChatPtr chat = useChat(store::ChatKind::group, "owner");
  chat->setGroupState(std::string("left"));
  model_.loadMembers(true);
  EXPECT_TRUE(sent_.empty()) << "no member page once the user left";

  chat->setGroupState(std::nullopt);
  model_.loadMembers(true);
  answer(1, {{"ok", true}, {"member_list", {member("me", "owner")}}});
  model_.loadMembers(false);
  answer(2, {{"ok", false}, {"error", "rate limited"}});
  EXPECT_EQ(model_.rowCount(), 1);
  EXPECT_EQ(model_.errorText(), service_->failureText("rate limited"));
  EXPECT_FALSE(model_.membersHidden());
  EXPECT_FALSE(model_.loadingMembers());
}

TEST_F(GroupMembersModelTest, AChannelHidesItsMembersFromSubscribersOnly) {
  struct Case {
    const char* role;
    bool hidden;
  };
  for (const Case& c : {Case{"member", true}, Case{"admin", false}}) {
    SCOPED_TRACE(c.role);
    sent_.clear();
    if (store::ChatPtr old = storage_.chats().chat("g-1")) {
      ASSERT_TRUE(storage_.deleteChat(old).ok());
    }
    GroupMembersModel model;
    model.setService(service_.get());
    store::ChatPtr chat = roomChat("g-1", store::ChatKind::channel);
    chat->setGroupRole(std::string(c.role));
    model.setChat(chat);
    model.loadMembers(true);
    answer(1, {{"ok", false}, {"error", "not allowed"}});
    EXPECT_EQ(model.membersHidden(), c.hidden);
    EXPECT_EQ(model.errorText().isEmpty(), c.hidden);
  }
}

TEST_F(GroupMembersModelTest, AWholeListFollowsTheStoredMemberCount) {
  store::ChatPtr chat = useChat(store::ChatKind::group, "owner");
  chat->setGroupMembers(1);
  model_.followCount(chat);
  EXPECT_TRUE(sent_.empty()) << "nothing listed yet, nothing to follow";

  model_.loadMembers(true);
  answer(1, {{"ok", true}, {"member_list", {member("me", "owner")}}});
  model_.followCount(chat);
  EXPECT_EQ(sent_.size(), 1u) << "the count did not move";

  // bob joins by a link: the stored count moves and the first page is asked
  // for again.
  chat->setGroupMembers(2);
  model_.followCount(chat);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_FALSE(sent_[1].after);
  answer(2, {{"ok", true}, {"member_list", {member("me", "owner"), member("bob", "member")}}});
  ASSERT_EQ(model_.rowCount(), 2);
  EXPECT_EQ(row(1, GroupMembersModel::UserIdRole), "bob");

  // A move while a page is on its way asks again once it came.
  chat->setGroupMembers(3);
  model_.followCount(chat);
  ASSERT_EQ(sent_.size(), 3u);
  chat->setGroupMembers(2);
  model_.followCount(chat);
  EXPECT_EQ(sent_.size(), 3u) << "one page at a time";
  answer(3, {{"ok", true}, {"member_list", {member("me", "owner")}}});
  ASSERT_EQ(sent_.size(), 4u);
  answer(4, {{"ok", true},
             {"member_list", {member("me", "owner"), member("bob", "member")}},
             {"more", true},
             {"after", 9}});

  // A list with pages still to load never showed everyone: it stays.
  chat->setGroupMembers(150);
  model_.followCount(chat);
  EXPECT_EQ(sent_.size(), 4u);
  EXPECT_EQ(model_.rowCount(), 2);
}

}  // namespace
}  // namespace kandro::groups
