// The invitation sheet's sharing: the mail it hands to the desktop, and what
// it says when nothing on the desktop takes it.
#include "app/groups/group_invite_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kandro::groups {
namespace {

TEST(GroupInviteModelTest, AShareNoMailProgramTakesIsShownUntilOneDoes) {
  GroupInviteModel invite;
  std::vector<QUrl> opened;
  bool mailProgram = false;
  invite.openUrl = [&](const QUrl& url) {
    opened.push_back(url);
    return mailProgram;
  };
  invite.setInitialLink("https://kandro.test/g/g-1?i=a&b#K+/");
  QSignalSpy changes(&invite, &GroupInviteModel::stateChanged);

  invite.share();
  ASSERT_EQ(opened.size(), 1u);
  // The whole link is the mail's body, its reserved characters escaped.
  EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded),
            "mailto:?body=https%3A%2F%2Fkandro.test%2Fg%2Fg-1%3Fi%3Da%26b%23K%2B%2F");
  EXPECT_TRUE(invite.shareFailed());
  EXPECT_EQ(changes.count(), 1);

  mailProgram = true;
  invite.share();
  EXPECT_FALSE(invite.shareFailed());
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(opened.size(), 2u);
}

TEST(GroupInviteModelTest, ATextThatIsNoLinkIsNeverHandedOver) {
  GroupInviteModel invite;
  int opened = 0;
  invite.openUrl = [&](const QUrl&) {
    ++opened;
    return false;
  };
  invite.setInitialLink("not a link");
  EXPECT_FALSE(invite.canShare());
  invite.share();
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(invite.shareFailed());
}

}  // namespace
}  // namespace kandro::groups
