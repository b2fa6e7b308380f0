#include "app/settings/report_sheet_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/settings/fake_report_links.h"

namespace kandro::settings {
namespace {

using testing::FakeReportLinks;

class ReportSheetTest : public ::testing::Test {
 protected:
  void SetUp() override { setReportLinks(links); }
  void TearDown() override { setReportLinks(nullptr); }

  std::shared_ptr<FakeReportLinks> links = std::make_shared<FakeReportLinks>();
};

TEST_F(ReportSheetTest, CommentIsCutAtFiveHundredCharacters) {
  const QString family =
      QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
  struct Case {
    const char* name;
    QString typed;
    QString kept;
  };
  const Case cases[] = {
      {"500 stay whole", QString(500, 'a'), QString(500, 'a')},
      {"501 lose the last", QString(501, 'a'), QString(500, 'a')},
      {"a joined emoji counts once", QString(499, 'a') + family, QString(499, 'a') + family},
      {"a joined emoji as the 501st goes whole", QString(500, 'a') + family, QString(500, 'a')},
      {"the 500th character is kept whole", QString(499, 'a') + family + "b",
       QString(499, 'a') + family},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportSheetModel model;
    model.setComment(c.typed);
    EXPECT_EQ(model.comment(), c.kept);
  }
}

TEST_F(ReportSheetTest, NoticeFollowsTheContextCount) {
  struct Case {
    int count;
    QString notice;
  };
  const Case cases[] = {
      {0, "Your report goes to Kandro's moderators, encrypted. They can read it."},
      {1, "The message goes to Kandro's moderators with your report, encrypted. They can read it."},
      {2,
       "The message and 1 before it go to Kandro's moderators with your report, encrypted. They "
       "can read them."},
      {4,
       "The message and 3 before it go to Kandro's moderators with your report, encrypted. They "
       "can read them."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    links->context = c.count;
    ReportSheetModel model;
    EXPECT_EQ(model.notice(), c.notice);
  }
}

TEST_F(ReportSheetTest, SendNeedsAReasonAndRunsOnceAtATime) {
  ReportSheetModel model;
  model.setTarget("message");
  model.setUser("bob");
  model.setMessageId("m-7");
  EXPECT_FALSE(model.canSend());
  model.send();
  EXPECT_TRUE(links->sent.empty());

  model.setReason("bogus");
  EXPECT_EQ(model.reason(), "");
  model.setReason("abuse");
  model.setReason("abuse");  // a second tap keeps it
  EXPECT_EQ(model.reason(), "abuse");
  EXPECT_TRUE(model.canSend());
  model.setComment("rude");

  model.send();
  EXPECT_TRUE(model.sending());
  EXPECT_FALSE(model.canSend());
  model.send();
  ASSERT_EQ(links->sent.size(), 1u);
  EXPECT_EQ(links->sent[0].subject.target, "message");
  EXPECT_EQ(links->sent[0].subject.user, "bob");
  EXPECT_EQ(links->sent[0].subject.messageId, "m-7");
  EXPECT_EQ(links->sent[0].reason, "abuse");
  EXPECT_EQ(links->sent[0].comment, "rude");

  // Refused: the alert, and the form as it was.
  ASSERT_TRUE(links->answer(false));
  EXPECT_TRUE(model.failed());
  EXPECT_FALSE(model.sent());
  EXPECT_FALSE(model.sending());
  model.setFailed(false);
  EXPECT_FALSE(model.failed());
  EXPECT_EQ(model.reason(), "abuse");
  EXPECT_EQ(model.comment(), "rude");

  model.send();
  ASSERT_TRUE(links->answer(true));
  EXPECT_TRUE(model.sent());
  EXPECT_FALSE(model.failed());
  EXPECT_EQ(model.blockableUser(), "bob");
  model.blockUser();
  EXPECT_EQ(links->blockRequests, std::vector<QString>{"bob"});
}

TEST_F(ReportSheetTest, BlockIsOfferedOnlyForAnUnblockedUserWithoutLeave) {
  struct Case {
    const char* name;
    bool available;
    bool canLeave;
    QString user;
    bool alreadyBlocked;
    QString offered;
  };
  const Case cases[] = {
      {"offered", true, false, "bob", false, "bob"},
      {"no block lists", false, false, "bob", false, ""},
      {"a leave action", true, true, "bob", false, ""},
      {"no user", true, false, "", false, ""},
      {"already blocked", true, false, "bob", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    links->blockList = c.available;
    links->blocked = c.alreadyBlocked ? std::set<QString>{"bob"} : std::set<QString>{};
    ReportSheetModel model;
    model.setTarget("room");
    model.setRoom("g-1");
    model.setUser(c.user);
    model.setCanLeave(c.canLeave);
    EXPECT_EQ(model.blockableUser(), c.offered);
  }
}

TEST_F(ReportSheetTest, AnswerAfterTheSheetWentIsDropped) {
  auto model = std::make_unique<ReportSheetModel>();
  model->setReason("spam");
  model->send();
  model.reset();
  EXPECT_TRUE(links->answer(true));
}

TEST(ReportSheetWithoutLinks, NothingIsSentAndNothingOffered) {
  ReportSheetModel model;
  model.setUser("bob");
  model.setReason("other");
  model.send();
  EXPECT_TRUE(model.failed());
  EXPECT_EQ(model.notice(), ReportSheetModel::noticeFor(0));
  EXPECT_EQ(model.blockableUser(), "");
}

}  // namespace
}  // namespace kandro::settings
