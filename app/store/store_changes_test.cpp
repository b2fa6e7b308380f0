// The store's announcement of its writes: once per save, only inside an
// announcing scope, naming the chats, their messages and the kind of write.
#include "app/store/store_changes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/store/store_test_support.h"

namespace kandro::store {
namespace {

using testing::StoreTest;

class StoreChangesTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    bob_ = s().chats().ensureChat("bob");
    carol_ = s().chats().ensureChat("carol");
    ASSERT_TRUE(ctx().save().ok());
    token_ = s().announcements().listen([this](const StoreChange& c) { told_.push_back(c); });
  }
  void TearDown() override { s().announcements().stopListening(token_); }

  ChatPtr bob_;
  ChatPtr carol_;
  std::uint64_t token_ = 0;
  std::vector<StoreChange> told_;
};

TEST_F(StoreChangesTest, ASaveAnnouncesOnceWhatItWroteWhateverTheNumberOfWrites) {
  StoreChanges::Announced announced(s().announcements());
  auto one = addMessage(*bob_, "w1", 1);
  s().saveChanges();
  ASSERT_EQ(told_.size(), 1u);
  ASSERT_EQ(told_[0].chats.size(), 1u);
  EXPECT_EQ(told_[0].chats.at(bob_->id()).inserted, std::set<Uuid>{one->id()});
  EXPECT_FALSE(told_[0].shared);

  // One transaction of many writes in two chats: one announcement. A fetch
  // in between writes the pending rows into the same transaction.
  told_.clear();
  one->setTimestamp(dateFromSeconds(2));
  auto two = addMessage(*bob_, "w2", 3);
  (void)s().messages().message("w2");
  auto three = addMessage(*carol_, "c1", 3);
  ctx().insert(makeEvent("carol", "e1", "c1", "carol", "reaction", {}, 4));
  carol_->setUnreadCount(1);
  ASSERT_TRUE(s().checkedSave().ok());
  ASSERT_EQ(told_.size(), 1u);
  const ChatWrites& atBob = told_[0].chats.at(bob_->id());
  EXPECT_EQ(atBob.inserted, std::set<Uuid>{two->id()});
  EXPECT_EQ(atBob.updated, std::set<Uuid>{one->id()});
  EXPECT_FALSE(atBob.events || atBob.chat);
  const ChatWrites& atCarol = told_[0].chats.at(carol_->id());
  EXPECT_EQ(atCarol.inserted, std::set<Uuid>{three->id()});
  EXPECT_TRUE(atCarol.events);
  EXPECT_TRUE(atCarol.chat);

  // An attachment of a post names the post's room.
  told_.clear();
  auto post = addMessage(*carol_, "p1", 4, KandroChatMessage::MessageKind::post);
  s().saveChanges();
  told_.clear();
  ctx().insert(PostAttachment::make(post->id(), "carol", "f1", 0, "photo"));
  s().saveChanges();
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_TRUE(told_[0].chats.at(carol_->id()).attachments);
  EXPECT_TRUE(told_[0].shared);

  // A deletion, and a contact (it names senders in every chat).
  told_.clear();
  ctx().remove(two);
  ctx().insert(Contact::make(Uuid::random(), "dave", "Dave", {}, {}, {}, {}, {}, {}, {}, {}, {},
                             dateFromSeconds(1)));
  s().saveChanges();
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0].chats.at(bob_->id()).removed, std::set<Uuid>{two->id()});
  EXPECT_TRUE(told_[0].shared);

  // A save with nothing written, and a row written and deleted unsaved,
  // announce nothing.
  told_.clear();
  s().saveChanges();
  auto gone = addMessage(*bob_, "w3", 5);
  (void)s().messages().message("w3");
  ctx().remove(gone);
  s().saveChanges();
  EXPECT_TRUE(told_.empty());
}

TEST_F(StoreChangesTest, WritesOutsideAnAnnouncingScopeStayQuietEvenInAnAnnouncedTransaction) {
  addMessage(*bob_, "w1", 1);
  s().saveChanges();
  EXPECT_TRUE(told_.empty());
  // Written by a fetch before the scope opens: quiet, though the same
  // transaction commits inside it.
  addMessage(*bob_, "w2", 2);
  (void)s().messages().message("w2");
  {
    StoreChanges::Announced announced(s().announcements());
    auto next = addMessage(*carol_, "c1", 2);
    s().saveChanges();
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_EQ(told_[0].chats.size(), 1u);
    EXPECT_EQ(told_[0].chats.at(carol_->id()).inserted, std::set<Uuid>{next->id()});
  }
  addMessage(*bob_, "w3", 3);
  s().saveChanges();
  EXPECT_EQ(told_.size(), 1u);

  // Written inside a scope that closed before the commit: told at the commit.
  {
    StoreChanges::Announced announced(s().announcements());
    addMessage(*bob_, "w4", 4);
    (void)s().messages().message("w4");
  }
  s().saveChanges();
  ASSERT_EQ(told_.size(), 2u);
  EXPECT_EQ(told_[1].chats.at(bob_->id()).inserted.size(), 1u);
}

TEST_F(StoreChangesTest, AGatheredScopeAnnouncesItsSavesOnceWhenItCloses) {
  auto kept = addMessage(*bob_, "w0", 1);
  s().saveChanges();
  Uuid twoId;
  {
    StoreChanges::Gathered outer(s().announcements());
    auto one = addMessage(*bob_, "w1", 2);
    s().saveChanges();
    {
      StoreChanges::Gathered inner(s().announcements());
      kept->setBody(std::string("edited"));
      auto brief = addMessage(*carol_, "c1", 2);
      s().saveChanges();
      ctx().remove(brief);
      carol_->setUnreadCount(2);
      s().saveChanges();
    }
    // Nested: only the outermost scope announces.
    EXPECT_TRUE(told_.empty());
    ctx().remove(one);
    auto two = addMessage(*bob_, "w2", 3);
    s().saveChanges();
    EXPECT_TRUE(told_.empty());
    twoId = two->id();
  }
  // One announcement of the four saves: a row written new and removed later
  // inside the scope is not named, nor is its removal.
  ASSERT_EQ(told_.size(), 1u);
  const ChatWrites& atBob = told_[0].chats.at(bob_->id());
  EXPECT_EQ(atBob.inserted, std::set<Uuid>{twoId});
  EXPECT_EQ(atBob.updated, std::set<Uuid>{kept->id()});
  EXPECT_TRUE(atBob.removed.empty());
  const ChatWrites& atCarol = told_[0].chats.at(carol_->id());
  EXPECT_TRUE(atCarol.inserted.empty() && atCarol.removed.empty());
  EXPECT_TRUE(atCarol.chat);

  // A scope whose saves wrote nothing announces nothing; one that wrote a
  // row and removed it again inside it neither.
  told_.clear();
  {
    StoreChanges::Gathered gathered(s().announcements());
    s().saveChanges();
    auto gone = addMessage(*bob_, "w3", 4);
    s().saveChanges();
    ctx().remove(gone);
    s().saveChanges();
  }
  EXPECT_TRUE(told_.empty());
}

// A row removed and then written again under its id (a message stored
// anew) is there to be shown: it is announced as written new, never as
// removed, whether both writes are in one transaction or in two saves of one
// gathered scope.
TEST_F(StoreChangesTest, ARowRemovedAndWrittenAgainIsAnnouncedAsWrittenNew) {
  auto row = addMessage(*bob_, "w1", 1);
  s().saveChanges();
  for (const bool gathered : {false, true}) {
    SCOPED_TRACE(gathered ? "two saves of a gathered scope" : "one transaction");
    told_.clear();
    const Uuid id = row->id();
    {
      std::optional<StoreChanges::Gathered> gathering;
      std::optional<StoreChanges::Announced> announcing;
      if (gathered) {
        gathering.emplace(s().announcements());
      } else {
        announcing.emplace(s().announcements());
      }
      ctx().remove(row);
      if (gathered) {
        s().saveChanges();
      } else {
        (void)s().messages().message("w1");  // the removal is written
      }
      row = KandroChatMessage::make(id, bob_->id(), KandroChatMessage::MessageKind::text, "bob",
                                    false, KandroChatMessage::FileState::idle, dateFromSeconds(2));
      row->setMessageId(std::string("w1"));
      ctx().insert(row);
      s().saveChanges();
    }
    ASSERT_EQ(told_.size(), 1u);
    const ChatWrites& atBob = told_[0].chats.at(bob_->id());
    EXPECT_EQ(atBob.inserted, std::set<Uuid>{id});
    EXPECT_TRUE(atBob.removed.empty());
    EXPECT_TRUE(atBob.updated.empty());
    ASSERT_TRUE(s().messages().message("w1"));
  }
}

TEST_F(StoreChangesTest, AListenerThatSavesAgainIsToldOfThatSaveAfterwards) {
  StoreChanges::Announced announced(s().announcements());
  bool wrote = false;
  const std::uint64_t writer = s().announcements().listen([&](const StoreChange&) {
    if (wrote) return;
    wrote = true;
    bob_->setUnreadCount(3);
    s().saveChanges();
  });
  addMessage(*carol_, "c1", 1);
  s().saveChanges();
  s().announcements().stopListening(writer);
  ASSERT_EQ(told_.size(), 2u);
  EXPECT_TRUE(told_[0].chats.contains(carol_->id()) || told_[1].chats.contains(carol_->id()));
  EXPECT_TRUE(told_[0].chats.contains(bob_->id()) || told_[1].chats.contains(bob_->id()));
}

TEST_F(StoreChangesTest, AListenerThatStoppedHearsNothingMore) {
  StoreChanges::Announced announced(s().announcements());
  s().announcements().stopListening(token_);
  addMessage(*bob_, "w1", 1);
  s().saveChanges();
  EXPECT_TRUE(told_.empty());
}

TEST(StoreSubscriptionTest, AHoldListensToOneStoreAtATimeAndOutlivesItsStore) {
  int first = 0;
  int second = 0;
  StoreChange change;
  change.shared = true;
  auto a = std::make_unique<StoreChanges>();
  StoreChanges b;
  StoreSubscription hold;
  hold.listen(*a, [&first](const StoreChange&) { ++first; });
  {
    StoreChanges::Announced announced(*a);
    a->noteShared();
  }
  a->endTransaction({});
  EXPECT_EQ(first, 1);

  hold.listen(b, [&second](const StoreChange&) { ++second; });
  {
    StoreChanges::Announced inA(*a);
    StoreChanges::Announced inB(b);
    a->noteShared();
    b.noteShared();
  }
  a->endTransaction({});
  b.endTransaction({});
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);

  hold.listen(*a, [&first](const StoreChange&) { ++first; });
  a.reset();
  hold.reset();  // the store is gone: nothing to stop
  SUCCEED();
}

}  // namespace
}  // namespace kandro::store
