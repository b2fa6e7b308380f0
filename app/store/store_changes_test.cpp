// The store's announcement of its writes: every write, whoever makes it, once
// per save, naming the chats, their messages and the kind of write.
#include "app/store/store_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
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
  EXPECT_FALSE(told_[0].contacts);

  // A deletion, and a contact (it names senders in every chat).
  told_.clear();
  ctx().remove(two);
  ctx().insert(Contact::make(Uuid::random(), "dave", "Dave", {}, {}, {}, {}, {}, {}, {}, {}, {},
                             dateFromSeconds(1)));
  s().saveChanges();
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0].chats.at(bob_->id()).removed, std::set<Uuid>{two->id()});
  EXPECT_TRUE(told_[0].shared);
  EXPECT_TRUE(told_[0].contacts);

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

// Each kind of write the store makes, through its own operations and with
// nothing opened around it: one announcement that names the chat and what
// was written.
TEST_F(StoreChangesTest, EveryKindOfWriteIsAnnouncedOnceByItself) {
  auto kept = addMessage(*bob_, "w1", 1);
  kept->setFileId(std::string("f1"));
  s().saveChanges();
  told_.clear();
  struct Case {
    const char* name;
    std::function<void()> write;
    std::function<void(const ChatWrites&)> check;
  };
  Uuid fresh;
  const std::vector<Case> cases = {
      {"new message",
       [&] {
         auto row = KandroChatMessage::make(Uuid::random(), bob_->id(),
                                            KandroChatMessage::MessageKind::text, "bob", false,
                                            KandroChatMessage::FileState::idle, dateFromSeconds(2));
         row->setMessageId(std::string("w2"));
         fresh = row->id();
         ASSERT_TRUE(s().messages().insertMessage(row, *bob_, true).ok());
       },
       [&](const ChatWrites& w) {
         EXPECT_EQ(w.inserted, std::set<Uuid>{fresh});
         EXPECT_TRUE(w.chat) << "the chat's last message time";
       }},
      {"edit",
       [&] {
         kept->setBody(std::string("edited"));
         s().saveChanges();
       },
       [&](const ChatWrites& w) { EXPECT_EQ(w.updated, std::set<Uuid>{kept->id()}); }},
      {"file state",
       [&] { (void)s().files().setFileState("f1", KandroChatMessage::FileState::done); },
       [&](const ChatWrites& w) { EXPECT_EQ(w.updated, std::set<Uuid>{kept->id()}); }},
      {"reaction",
       [&] {
         ASSERT_TRUE(s().events().insertEventIfNew(
             MessageEvent::make("bob", "r1", "w1", "bob", "reaction", std::nullopt,
                                std::string("+1"), false, dateFromSeconds(3))));
         s().saveChanges();
       },
       [](const ChatWrites& w) {
         EXPECT_TRUE(w.events);
         EXPECT_TRUE(w.inserted.empty() && w.updated.empty());
       }},
      {"read mark",
       [&] {
         bob_->setUnreadCount(0);
         ASSERT_TRUE(s().events().recordReceipt(
             makeEvent("bob", "rr1", "w1", "bob", "receipt", std::string("read"), 4)));
         s().saveChanges();
       },
       [](const ChatWrites& w) { EXPECT_TRUE(w.events && w.chat); }},
      {"chat rename",
       [&] {
         bob_->setTitle("Bobby");
         s().saveChanges();
       },
       [](const ChatWrites& w) {
         EXPECT_TRUE(w.chat);
         EXPECT_FALSE(w.events);
       }},
      {"delete", [&] { ASSERT_TRUE(s().messages().deleteMessage(bob_->id(), "w2")); },
       [&](const ChatWrites& w) { EXPECT_EQ(w.removed, std::set<Uuid>{fresh}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    told_.clear();
    c.write();
    ASSERT_EQ(told_.size(), 1u);
    ASSERT_EQ(told_[0].chats.size(), 1u);
    ASSERT_TRUE(told_[0].chats.contains(bob_->id()));
    c.check(told_[0].chats.at(bob_->id()));
  }
}

// What a listener saves while a change is told is announced after every
// listener heard it; the transactions that end meanwhile are announced
// together, by the rules of one transaction.
TEST_F(StoreChangesTest, SavesMadeWhileAChangeIsToldAreAnnouncedTogetherAfterIt) {
  auto kept = addMessage(*bob_, "w0", 1);
  s().saveChanges();
  told_.clear();
  Uuid twoId;
  bool wrote = false;
  std::vector<std::size_t> heardBySecond;
  const std::uint64_t writer = s().announcements().listen([&](const StoreChange&) {
    if (wrote) return;
    wrote = true;
    kept->setBody(std::string("edited"));
    auto brief = addMessage(*carol_, "c1", 2);
    s().saveChanges();
    ctx().remove(brief);
    carol_->setUnreadCount(2);
    s().saveChanges();
    auto two = addMessage(*bob_, "w2", 3);
    s().saveChanges();
    twoId = two->id();
    EXPECT_EQ(told_.size(), 1u) << "nothing more is told while a change is being told";
  });
  const std::uint64_t second = s().announcements().listen(
      [&](const StoreChange&) { heardBySecond.push_back(told_.size()); });
  auto one = addMessage(*bob_, "w1", 2);
  s().saveChanges();
  s().announcements().stopListening(writer);
  s().announcements().stopListening(second);

  ASSERT_EQ(told_.size(), 2u);
  EXPECT_EQ(told_[0].chats.at(bob_->id()).inserted, std::set<Uuid>{one->id()});
  // The listener after the writer heard the first change before the second
  // was told.
  EXPECT_EQ(heardBySecond, (std::vector<std::size_t>{1, 2}));
  // One announcement of the listener's three saves: a row written new and
  // removed inside them is not named, nor is its removal.
  const ChatWrites& atBob = told_[1].chats.at(bob_->id());
  EXPECT_EQ(atBob.inserted, std::set<Uuid>{twoId});
  EXPECT_EQ(atBob.updated, std::set<Uuid>{kept->id()});
  EXPECT_TRUE(atBob.removed.empty());
  const ChatWrites& atCarol = told_[1].chats.at(carol_->id());
  EXPECT_TRUE(atCarol.inserted.empty() && atCarol.removed.empty());
  EXPECT_TRUE(atCarol.chat);
}

// A row removed and then written again under its id (a message stored
// anew) is there to be shown: it is announced as written new, never as
// removed, whether both writes are in one transaction or in two that end
// while one change is told.
TEST_F(StoreChangesTest, ARowRemovedAndWrittenAgainIsAnnouncedAsWrittenNew) {
  auto row = addMessage(*bob_, "w1", 1);
  s().saveChanges();
  for (const bool twoSaves : {false, true}) {
    SCOPED_TRACE(twoSaves ? "two saves while a change is told" : "one transaction");
    const Uuid id = row->id();
    const auto rewrite = [&] {
      ctx().remove(row);
      if (twoSaves) {
        s().saveChanges();
      } else {
        (void)s().messages().message("w1");  // the removal is written
      }
      row = KandroChatMessage::make(id, bob_->id(), KandroChatMessage::MessageKind::text, "bob",
                                    false, KandroChatMessage::FileState::idle, dateFromSeconds(2));
      row->setMessageId(std::string("w1"));
      ctx().insert(row);
      s().saveChanges();
    };
    std::uint64_t writer = 0;
    bool wrote = false;
    if (twoSaves) {
      writer = s().announcements().listen([&](const StoreChange&) {
        if (wrote) return;
        wrote = true;
        rewrite();
      });
      carol_->setUnreadCount(5);
      s().saveChanges();
      s().announcements().stopListening(writer);
      ASSERT_EQ(told_.size(), 2u);
      told_.erase(told_.begin());
    } else {
      told_.clear();
      rewrite();
    }
    ASSERT_EQ(told_.size(), 1u);
    const ChatWrites& atBob = told_[0].chats.at(bob_->id());
    EXPECT_EQ(atBob.inserted, std::set<Uuid>{id});
    EXPECT_TRUE(atBob.removed.empty());
    EXPECT_TRUE(atBob.updated.empty());
    ASSERT_TRUE(s().messages().message("w1"));
    told_.clear();
  }
}

TEST_F(StoreChangesTest, AListenerThatSavesAgainIsToldOfThatSaveAfterwards) {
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
  a->noteContact();
  a->endTransaction({});
  EXPECT_EQ(first, 1);

  hold.listen(b, [&second](const StoreChange&) { ++second; });
  a->noteContact();
  b.noteContact();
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
