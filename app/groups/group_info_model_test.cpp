// The group info screen's model on the real group service: its parts follow
// the chat and the member list they read, and every operation runs through
// the screen's one task.
#include "app/groups/group_info_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/groups/group_service_fixture.h"

namespace kandro::groups {
namespace {

using nlohmann::json;

class GroupInfoModelTest : public testing::GroupServiceFixture {
 protected:
  void SetUp() override {
    GroupServiceFixture::SetUp();
    chat_ = roomChat("g-1");
    chat_->setTitle("Team");
    chat_->setGroupRole(std::string("owner"));
    storage_.saveChanges();
    model_.setStorage(&storage_);
    model_.setService(service_.get());
    model_.setSelfId("me");
  }

  void open() { model_.setChatId(QString::fromStdString(chat_->id().toString())); }

  // The details, then the first member page with `members`.
  void refreshWith(const json& members) {
    const std::size_t before = sent_.size();
    model_.refresh();
    ASSERT_EQ(sent_.size(), before + 1);
    answer(before + 1, {{"ok", true}, {"groups", json::array()}});
    ASSERT_EQ(sent_.size(), before + 2);
    ASSERT_EQ(sent_.back().op, "members");
    answer(before + 2, {{"ok", true}, {"member_list", members}});
  }

  store::ChatPtr chat_;
  GroupInfoModel model_;
};

TEST_F(GroupInfoModelTest, PartsAnnounceTheChatAndTheMemberListTheyRead) {
  QSignalSpy texts(model_.texts(), &GroupInfoTexts::changed);
  QSignalSpy access(model_.access(), &GroupInfoAccess::changed);
  QSignalSpy settings(model_.settings(), &GroupInfoSettings::changed);
  QSignalSpy members(model_.memberActions(), &GroupMemberActions::changed);
  open();
  EXPECT_GE(texts.count(), 1);
  EXPECT_GE(access.count(), 1);
  EXPECT_GE(settings.count(), 1);
  EXPECT_EQ(model_.texts()->groupTitle(), "Team");
  EXPECT_TRUE(model_.access()->isOwner());
  EXPECT_TRUE(model_.settings()->showsAddBy());

  members.clear();
  refreshWith(json::array(
      {{{"user_id", "me"}, {"role", "owner"}}, {{"user_id", "bob"}, {"role", "member"}}}));
  EXPECT_GE(members.count(), 1);
  EXPECT_EQ(model_.memberActions()->memberIds(), (QStringList{"me", "bob"}));
  EXPECT_EQ(model_.memberActions()->memberCard("bob").value("remove").toBool(), true);
  EXPECT_TRUE(model_.memberActions()->memberCard("carol").isEmpty());

  // A role the store learns later shows in every part that reads it.
  texts.clear();
  access.clear();
  chat_->setGroupRole(std::string("member"));
  storage_.saveChanges();
  emit model_.chatChanged();
  EXPECT_GE(texts.count(), 1);
  EXPECT_GE(access.count(), 1);
  EXPECT_FALSE(model_.access()->isOwner());
  EXPECT_FALSE(model_.settings()->showsAddBy());
}

TEST_F(GroupInfoModelTest, OperationsShareOneTaskAndItsFailure) {
  open();
  GroupInfoTask& task = *model_.task();
  model_.settings()->setNotifications(false);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].op, "notify");
  EXPECT_TRUE(task.busy());
  // Nothing else starts while one runs.
  model_.settings()->chooseAddBy("members");
  EXPECT_EQ(sent_.size(), 1u);
  answer(1, {{"ok", false}, {"error", "not allowed"}});
  EXPECT_FALSE(task.busy());
  EXPECT_TRUE(task.hasError());
  EXPECT_EQ(task.errorText(), failureText(std::string("not allowed")));

  // The next operation clears the failure; a failed member page shows its
  // own, with nothing running.
  model_.refresh();
  ASSERT_EQ(sent_.size(), 2u);
  answer(2, {{"ok", true}, {"groups", json::array()}});
  ASSERT_EQ(sent_.size(), 3u);
  model_.invite()->fetch();
  ASSERT_EQ(sent_.size(), 4u);
  EXPECT_EQ(sent_[3].op, "invite");
  EXPECT_FALSE(task.hasError());
  answer(4, {{"ok", true}, {"invite", "inv-1"}});
  EXPECT_FALSE(task.busy());
  EXPECT_FALSE(model_.invite()->link().isEmpty());
  EXPECT_FALSE(model_.invite()->keyed());
  answer(3, {{"ok", false}, {"error", "busy"}});
  EXPECT_FALSE(task.busy());
  EXPECT_EQ(task.errorText(), failureText(std::string("busy")));
  model_.invite()->close();
  EXPECT_TRUE(model_.invite()->link().isEmpty());
}

}  // namespace
}  // namespace kandro::groups
