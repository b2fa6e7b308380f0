// The join-by-link sheet's model on the real group service: previews,
// stale answers, links of groups the user is in, joining and the avatar the
// preview leaves behind.
#include "app/groups/join_group_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/client/app_notifications.h"
#include "app/groups/group_avatar_store.h"
#include "app/groups/group_service_fixture.h"

namespace kandro::groups {
namespace {

using nlohmann::json;

class JoinGroupModelTest : public testing::GroupServiceFixture {
 protected:
  void SetUp() override {
    GroupServiceFixture::SetUp();
    avatars_ = new GroupAvatarStore(clock_, dir_.path(), service_.get());
    service_->useAvatarStore(avatars_);
    service_->loadAvatars("me");
    model_.setService(service_.get());
    model_.setStorage(&storage_);
    model_.setNotices(&bus_);
  }

  static QString linkText(const char* room, const char* invite = "inv") {
    return GroupLink{room, std::string(invite), std::nullopt}.urlString();
  }

  GroupAvatarStore* avatars_ = nullptr;
  JoinGroupModel model_;
};

TEST_F(JoinGroupModelTest, PreviewShowsTheCardAndFeedsTheAvatarCache) {
  EXPECT_EQ(model_.footerText(),
            "Paste the link you were sent. The group or channel is shown before you join.");
  model_.setInitialLink(linkText("g-chan"));
  model_.shown();
  EXPECT_EQ(model_.linkText(), linkText("g-chan"));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].op, "peek");
  EXPECT_EQ(sent_[0].roomId, "g-chan");
  EXPECT_EQ(sent_[0].invite, "inv");
  EXPECT_TRUE(model_.busy());
  answer(1, {{"ok", true},
             {"groups",
              {{{"room_id", "g-chan"},
                {"type", "channel"},
                {"name", "Ünïcode news"},
                {"members", 12},
                {"avatar", {{"rev", 4}, {"kind", "color"}, {"color", "#0af"}}}}}}});
  EXPECT_FALSE(model_.busy());
  ASSERT_TRUE(model_.hasCard());
  EXPECT_EQ(model_.kindLine(), QString::fromUtf8("Channel · 12 subscribers"));
  EXPECT_EQ(model_.joinLabel(), "Join Channel");
  EXPECT_EQ(model_.cardInitial(), QString::fromUtf8("Ü"));
  EXPECT_TRUE(model_.footerText().isEmpty());
  EXPECT_EQ(avatars_->rev("g-chan"), 4);

  // Another text: the card goes; a text that is no link says so.
  model_.setLinkText("https://example.org/g/g-chan");
  EXPECT_FALSE(model_.hasCard());
  EXPECT_EQ(model_.footerText(), "This is not a Kandro invitation link.");
  model_.setLinkText("   ");
  EXPECT_EQ(model_.footerText(), "This is not a Kandro invitation link.");
  EXPECT_EQ(sent_.size(), 1u);

  // A group without type or count, and a failed preview.
  model_.setLinkText(linkText("g-plain"));
  answer(2, {{"ok", true}, {"groups", {{{"room_id", "g-plain"}}}}});
  EXPECT_EQ(model_.kindLine(), QString::fromUtf8("Group · 0 members"));
  EXPECT_EQ(model_.joinLabel(), "Join Group");
  EXPECT_EQ(model_.cardInitial(), "");
  model_.setLinkText(linkText("g-gone"));
  answer(3, {{"ok", false}, {"error", "group not found"}});
  EXPECT_FALSE(model_.hasCard());
  EXPECT_EQ(model_.errorText(), service_->failureText("group not found"));
}

TEST_F(JoinGroupModelTest, AStaleAnswerIsDroppedAndTheCurrentLinkPreviewed) {
  model_.setLinkText(linkText("g-a"));
  model_.setLinkText(linkText("g-b"));
  ASSERT_EQ(sent_.size(), 1u) << "one request at a time";
  answer(1, {{"ok", true}, {"groups", {{{"room_id", "g-a"}, {"name", "A"}}}}});
  EXPECT_FALSE(model_.hasCard()) << "the answer for the old link is dropped";
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].roomId, "g-b");

  // White space around the same link keeps the answer.
  model_.setLinkText("  " + linkText("g-b") + "\n");
  answer(2, {{"ok", true}, {"groups", {{{"room_id", "g-b"}, {"name", "B"}}}}});
  EXPECT_EQ(sent_.size(), 2u);
  EXPECT_EQ(model_.cardName(), "B");
}

TEST_F(JoinGroupModelTest, LinksOfOwnGroupsOpenThemAndJoiningShowsTheChat) {
  QSignalSpy dismissed(&model_, &JoinGroupModel::dismissRequested);
  QSignalSpy shown(&bus_, &app::AppNotifications::showChat);

  store::ChatPtr member = roomChat("g-in");
  member->setGroupRole(std::string("member"));
  model_.setLinkText(linkText("g-in"));
  EXPECT_TRUE(sent_.empty());
  ASSERT_EQ(dismissed.count(), 1);
  ASSERT_EQ(shown.count(), 1);
  EXPECT_EQ(shown[0][0].toString(), QString::fromStdString(member->id().toString()));

  // A group the user has left is previewed and joined like a new one.
  store::ChatPtr left = roomChat("g-left");
  left->setGroupState(std::string("left"));
  model_.setLinkText(linkText("g-left"));
  ASSERT_EQ(sent_.size(), 1u);
  answer(1, {{"ok", true},
             {"groups", {{{"room_id", "g-left"}, {"avatar", {{"rev", 2}, {"kind", "photo"}}}}}}});
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].op, "avatar_get");
  EXPECT_EQ(sent_[1].invite, "inv") << "the invite lets a non-member fetch the picture";
  answer(2, {{"ok", false}});

  model_.join();
  EXPECT_TRUE(model_.busy());
  ASSERT_EQ(sent_.size(), 3u);
  EXPECT_EQ(sent_[2].op, "join");
  answer(3, {{"ok", false}, {"error", "group is full"}});
  EXPECT_EQ(model_.errorText(), service_->failureText("group is full"));
  EXPECT_TRUE(model_.hasCard()) << "the card stays for another try";

  model_.join();
  answer(4, {{"ok", true}, {"groups", {{{"room_id", "g-left"}, {"type", "group"}}}}});
  answer(5, {{"ok", true}});  // info
  answer(6, {{"ok", true}});  // first history page
  ASSERT_EQ(dismissed.count(), 2);
  ASSERT_EQ(shown.count(), 2);
  EXPECT_EQ(shown[1][0].toString(), QString::fromStdString(left->id().toString()));
  model_.disappear();
  EXPECT_EQ(avatars_->rev("g-left"), 2) << "a joined group keeps its picture";
}

TEST_F(JoinGroupModelTest, ClosingAfterAPreviewForgetsTheAvatar) {
  model_.setLinkText(linkText("g-x"));
  answer(1, {{"ok", true},
             {"groups", {{{"room_id", "g-x"}, {"avatar", {{"rev", 3}, {"kind", "color"}}}}}}});
  EXPECT_EQ(avatars_->rev("g-x"), 3);
  model_.disappear();
  EXPECT_EQ(avatars_->rev("g-x"), 0);

  // Nothing to paste (no clipboard here): the field empties, the help shows.
  model_.paste();
  EXPECT_EQ(model_.linkText(), "");
  EXPECT_FALSE(model_.hasCard());
  EXPECT_EQ(model_.footerText(),
            "Paste the link you were sent. The group or channel is shown before you join.");
}

}  // namespace
}  // namespace kandro::groups
