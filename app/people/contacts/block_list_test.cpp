// The block list against the loopback service: optimistic changes, their
// rollback on an error answer, and the stored state per user.
#include <gtest/gtest.h>

#include "app/people/contacts/contacts_service_fixture.h"

namespace kandro::contacts {
namespace {

using testing_support::ContactsServiceTest;
using testing_support::pumpUntil;

class BlockListTest : public ContactsServiceTest {
 protected:
  BlockList& list() { return *one.device->blockList; }
  // The request id entered last (ids grow: "c1", "c2", ...).
  static QString newest(const BlockList& l) {
    QString last;
    for (const auto& [id, entry] : l.asked()) {
      if (last.isEmpty() || id.mid(1).toLongLong() > last.mid(1).toLongLong()) last = id;
    }
    return last;
  }
  QStringList stored(const QString& user = "alice") {
    return one.device->settings()->value("blockList.ids." + user).toStringList();
  }
};

TEST_F(BlockListTest, BlockShowsAtOnceAndTheAnswerKeepsIt) {
  connect(one, "tok-a1");
  ASSERT_TRUE(settled(one));
  EXPECT_TRUE(list().available());
  list().block("bob", true);
  EXPECT_TRUE(list().isBlocked("bob"));
  EXPECT_EQ(stored(), QStringList{"bob"});
  ASSERT_TRUE(pumpUntil([&] { return list().asked().empty(); }));
  EXPECT_TRUE(list().isBlocked("bob"));
  EXPECT_EQ(requests("alice", "block").size(), 1u);
  list().block("bob", false);
  ASSERT_TRUE(pumpUntil([&] { return list().asked().empty(); }));
  EXPECT_FALSE(list().isBlocked("bob"));
  EXPECT_TRUE(stored().isEmpty());
}

TEST_F(BlockListTest, AnErrorAnswerTakesTheChangeBack) {
  connect(one, "tok-a1");
  ASSERT_TRUE(settled(one));
  // The service refuses to block the user's own account.
  list().block("alice", true);
  EXPECT_TRUE(list().isBlocked("alice"));
  ASSERT_TRUE(pumpUntil([&] { return !list().isBlocked("alice"); }));
  EXPECT_TRUE(stored().isEmpty());
}

TEST_F(BlockListTest, RacesOfOnePeerSettleByTheirOwnAnswers) {
  connect(one, "tok-a1");
  ASSERT_TRUE(settled(one));
  struct Case {
    const char* name;
    bool wasBlocked;
    const char* failing;  // "block" or "unblock"
    bool blockedAfter;
  };
  const Case cases[] = {
      {"error to the unblock blocks again", false, "unblock", true},
      {"error to the block unblocks", false, "block", false},
      {"already blocked: an error to the block leaves it blocked", true, "block", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list().setBlocked("carol", c.wasBlocked);
    BlockList& l = list();
    l.handleResult("none", true);  // an answer to no block request changes nothing
    EXPECT_EQ(l.isBlocked("carol"), c.wasBlocked);
    l.block("carol", true);
    const QString blockReq = newest(l);
    l.block("carol", false);
    const QString unblockReq = newest(l);
    ASSERT_NE(blockReq, unblockReq);
    EXPECT_FALSE(l.isBlocked("carol"));
    l.handleResult(std::string(c.failing) == "block" ? blockReq : unblockReq, true);
    l.handleResult(std::string(c.failing) == "block" ? unblockReq : blockReq, false);
    EXPECT_EQ(l.isBlocked("carol"), c.blockedAfter);
  }
}

TEST_F(BlockListTest, StateIsPerUserAndAClearedListWritesNothing) {
  connect(one, "tok-a1");
  ASSERT_TRUE(settled(one));
  list().setBlocked("x", true);
  list().setHideActivity(true);
  auto s = one.device->settings();
  s->setValue("blockList.ids.bob", QStringList{"y", "z"});
  s->sync();
  list().load(one.client, "bob");
  EXPECT_EQ(list().idList(), (QStringList{"y", "z"}));
  EXPECT_FALSE(list().hideActivity());

  list().load(one.client, "alice");
  EXPECT_EQ(list().idList(), QStringList{"x"});
  EXPECT_TRUE(list().hideActivity());

  list().clear("alice");
  EXPECT_TRUE(list().idList().isEmpty());
  EXPECT_FALSE(one.device->settings()->contains("blockList.ids.alice"));
  // Late answers of the wiped account do not bring its list back.
  one.sync().handle(
      R"({"op":"changes","contacts":[{"kandro_id":"x","updated_at":1,"blocked":true}]})");
  list().setHideActivity(true);
  EXPECT_FALSE(one.device->settings()->contains("blockList.ids.alice"));
  EXPECT_FALSE(one.device->settings()->contains("blockList.hideActivity.alice"));
  // And nothing is sent until the next load.
  list().block("q", true);
  EXPECT_FALSE(list().isBlocked("q"));
}

}  // namespace
}  // namespace kandro::contacts
