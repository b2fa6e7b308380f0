// The log of message changes: what each chat's readers learn after a
// cursor, through the store's own writes, and when the log cannot tell.
#include "app/store/message_change_log.h"

#include <gtest/gtest.h>

#include "app/store/store_test_support.h"

namespace kandro::store {
namespace {

using testing::StoreTest;

class MessageChangesTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    bob_ = s().chats().ensureChat("bob");
    carol_ = s().chats().ensureChat("carol");
    ASSERT_TRUE(ctx().save().ok());
  }

  ChatPtr bob_;
  ChatPtr carol_;
};

TEST_F(MessageChangesTest, ReadersLearnWhatTheirChatWroteSinceTheirCursor) {
  const std::uint64_t start = s().changeCursor();
  // Not saved yet: asking writes the pending changes first.
  auto m1 = addMessage(*bob_, "w1", 1);
  addMessage(*carol_, "c1", 1);
  ctx().insert(makeEvent("bob", "e1", "w1", "bob", "reaction", {}, 2));
  ctx().insert(makeEvent("carol", "e2", "c1", "carol", "reaction", {}, 2));
  MessageChanges first = s().messageChanges(*bob_, start);
  EXPECT_TRUE(first.complete);
  EXPECT_EQ(first.inserted, std::set<Uuid>{m1->id()});
  EXPECT_EQ(first.timestamps.at(m1->id()), dateFromSeconds(1));
  EXPECT_EQ(first.eventTargets, std::set<std::string>{"w1"});
  EXPECT_TRUE(first.updated.empty());
  EXPECT_FALSE(first.receipts || first.shared);
  ASSERT_TRUE(ctx().save().ok());

  // Written again: a change; written and deleted unseen: nothing.
  m1->setTimestamp(dateFromSeconds(5));
  auto gone = addMessage(*bob_, "w2", 3);
  ASSERT_TRUE(ctx().save().ok());
  ctx().remove(gone);
  MessageChanges second = s().messageChanges(*bob_, first.cursor);
  EXPECT_EQ(second.updated, std::set<Uuid>{m1->id()});
  EXPECT_EQ(second.timestamps.at(m1->id()), dateFromSeconds(5));
  EXPECT_TRUE(second.inserted.empty());
  EXPECT_TRUE(second.removed.empty());
  EXPECT_TRUE(second.eventTargets.empty());

  // A deletion; a receipt; a contact (it names senders in every chat).
  ctx().remove(m1);
  ctx().insert(makeEvent("bob", "r1", "w9", "bob", "receipt", "read", 6));
  MessageChanges third = s().messageChanges(*bob_, second.cursor);
  EXPECT_EQ(third.removed, std::set<Uuid>{m1->id()});
  EXPECT_TRUE(third.updated.empty());
  EXPECT_TRUE(third.receipts);
  EXPECT_TRUE(third.eventTargets.empty());
  EXPECT_FALSE(third.shared);
  EXPECT_TRUE(s().messageChanges(*carol_, third.cursor).empty());
  ctx().insert(Contact::make(Uuid::random(), "dave", std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                             std::nullopt, dateFromSeconds(7)));
  EXPECT_TRUE(s().messageChanges(*carol_, third.cursor).shared);
}

// A row deleted and then written again under its id since a reader's
// cursor is a row the reader is to show, with its new time.
TEST(MessageChangeLog, ARowDeletedAndWrittenAgainIsReadAsWrittenNew) {
  using Write = MessageChangeLog::Write;
  MessageChangeLog log;
  const Uuid chat = Uuid::random();
  const Uuid row = Uuid::random();
  log.noteMessage(chat, row, dateFromSeconds(1), Write::insert);
  const std::uint64_t seen = log.cursor();
  log.noteMessage(chat, row, dateFromSeconds(1), Write::remove);
  log.noteMessage(chat, row, dateFromSeconds(2), Write::insert);
  const MessageChanges changes = log.since(seen, chat, "bob");
  EXPECT_EQ(changes.inserted, std::set<Uuid>{row});
  EXPECT_TRUE(changes.removed.empty());
  EXPECT_EQ(changes.timestamps.at(row), dateFromSeconds(2));
}

TEST(MessageChangeLog, CursorsTheLogCannotAnswerGetAnIncompleteAnswer) {
  MessageChangeLog log;
  const Uuid chat = Uuid::random();
  const std::uint64_t start = log.cursor();
  for (std::size_t i = 0; i <= MessageChangeLog::kKept; ++i) {
    log.noteMessage(chat, Uuid::random(), dateFromSeconds(1), MessageChangeLog::Write::insert);
  }
  EXPECT_FALSE(log.since(start, chat, "bob").complete);
  const MessageChanges kept = log.since(start + 1, chat, "bob");
  EXPECT_TRUE(kept.complete);
  EXPECT_EQ(kept.inserted.size(), MessageChangeLog::kKept);
  EXPECT_FALSE(log.since(log.cursor() + 1, chat, "bob").complete);

  const std::uint64_t beforeReset = log.cursor();
  log.reset();
  EXPECT_FALSE(log.since(beforeReset - 1, chat, "bob").complete);
  EXPECT_TRUE(log.since(log.cursor(), chat, "bob").complete);
  EXPECT_TRUE(log.since(log.cursor(), chat, "bob").empty());
}

}  // namespace
}  // namespace kandro::store
