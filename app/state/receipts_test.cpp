// Receipts this device sends and receives, and the delivery state of the
// user's own messages.
#include <array>

#include "app/state/app_state_test_support.h"

namespace kandro::state::testing {
namespace {

using Kind = store::KandroChatMessage::MessageKind;

class ReceiptsTest : public AppStateTest {};

TEST_F(ReceiptsTest, BurstGivesOneReceiptTwoSecondsAfterTheFirstMessage) {
  const Date first = clock_->now();
  for (int i = 0; i < 10; ++i) {
    deliver("alice", "m" + std::to_string(i), "hi", millisAgo(-i * 0.1));
    clock_->advance(0.15);
  }
  EXPECT_TRUE(client_->receipts.empty());
  clock_->advance(1.0);
  ASSERT_EQ(client_->receipts.size(), 1u);
  EXPECT_EQ(client_->receipts[0].at, first + store::Seconds(2.0));
  EXPECT_EQ(client_->receipts[0].wireId, "m9") << "for the newest message only";
  EXPECT_EQ(client_->receipts[0].status, "delivered");
  clock_->advance(10);
  EXPECT_EQ(client_->receipts.size(), 1u);
  auto stored = s().events().receiptEvents("alice", "me", std::nullopt);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->eventId(), "rcpt-1");
  EXPECT_TRUE(stored[0]->targetTimestamp());
}

TEST_F(ReceiptsTest, StatusDependsOnScreenAndSetting) {
  struct Case {
    const char* name;
    bool onScreen;
    bool readReceipts;
    const char* status;
  };
  const std::array<Case, 3> cases{{
      {"on screen, read receipts on", true, true, "read"},
      {"on screen, read receipts off", true, false, "delivered"},
      {"not on screen", false, true, "delivered"},
  }};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setDefault("readReceiptsEnabled", c.readReceipts);
    const std::string peer = "p" + std::to_string(n++);
    auto chat = s().chats().ensureChat(peer);
    vm_->screen().setVisibleChatId(c.onScreen ? std::optional(chat->id()) : std::nullopt);
    client_->receipts.clear();
    deliver(peer, "m-" + peer, "hi", millisAgo(1));
    clock_->advance(2.0);
    ASSERT_EQ(client_->receipts.size(), 1u);
    EXPECT_EQ(client_->receipts[0].status, c.status);
  }
}

TEST_F(ReceiptsTest, ReadWishInsideTheWindowUpgradesTheRun) {
  deliver("alice", "m1", "hi", millisAgo(1));
  clock_->advance(1.0);
  vm_->activity().startPresencePolling(*chatOf("alice"));  // opening the chat wants "read"
  clock_->advance(1.0);
  ASSERT_EQ(client_->receipts.size(), 1u);
  EXPECT_EQ(client_->receipts[0].status, "read");
}

TEST_F(ReceiptsTest, MarksStopRepeatsButReadFollowsDelivered) {
  deliver("alice", "m1", "hi", millisAgo(1));
  clock_->advance(2.0);
  ASSERT_EQ(client_->receipts.size(), 1u);
  vm_->receipts().scheduleReceipts(*chatOf("alice"), false);
  clock_->advance(2.0);
  EXPECT_EQ(client_->receipts.size(), 1u) << "nothing newer than the delivered mark";
  vm_->receipts().scheduleReceipts(*chatOf("alice"), true);
  clock_->advance(2.0);
  ASSERT_EQ(client_->receipts.size(), 2u);
  EXPECT_EQ(client_->receipts[1].status, "read");
  EXPECT_EQ(client_->receipts[1].wireId, "m1");
}

TEST_F(ReceiptsTest, RefusedSendStoresNothingAndLaterRunRetries) {
  client_->acceptSends = false;
  deliver("alice", "m1", "hi", millisAgo(1));
  clock_->advance(2.0);
  EXPECT_TRUE(s().events().receiptEvents("alice", "me", std::nullopt).empty());
  client_->acceptSends = true;
  vm_->receipts().scheduleReceipts(*chatOf("alice"), false);
  clock_->advance(2.0);
  EXPECT_EQ(client_->receipts.size(), 1u);
}

TEST_F(ReceiptsTest, GroupChatsGetNoReceipts) {
  auto room = s().chats().ensureChat("g-room");
  vm_->receipts().scheduleReceipts(*room, true);
  vm_->activity().startPresencePolling(*room);
  clock_->advance(120);
  EXPECT_TRUE(client_->receipts.empty());
  EXPECT_TRUE(client_->presenceQueries.empty());
}

TEST_F(ReceiptsTest, PlayedNoteIsFoundByItsFileIdAndAcknowledgedOnce) {
  addNote("alice", "w1", "f1", "voice");
  vm_->receipts().acknowledgeMedia("f1");
  vm_->receipts().acknowledgeMedia("f1");
  ASSERT_EQ(client_->receipts.size(), 1u);
  EXPECT_EQ(client_->receipts[0].wireId, "w1") << "the note's wire id, not the file id";
  EXPECT_EQ(client_->receipts[0].status, "played");
  EXPECT_EQ(heard_, (std::vector<std::string>{"w1", "w1"}));
  auto events = s().events().events(store::TargetMessageId{"w1"});
  int heardMarks = 0;
  for (const auto& e : events) heardMarks += e->kind() == "heard" && e->eventId() == "heard-w1";
  EXPECT_EQ(heardMarks, 1);
  EXPECT_TRUE(s().events().events(store::TargetMessageId{"f1"}).empty());
}

TEST_F(ReceiptsTest, PlayingSendsNothingInTheseCases) {
  struct Case {
    const char* name;
    std::string peer;
    std::string mediaType;
    bool outgoing;
    bool peeking;
    bool heard;
  };
  const std::array<Case, 4> cases{{
      {"own note", "bob", "voice", true, false, false},
      {"photo", "carol", "image", false, false, false},
      {"peeking", "dave", "voice", false, true, false},
      {"group note", "g-room", "video_note", false, false, true},
  }};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wire = "w" + std::to_string(n);
    const std::string file = "f" + std::to_string(n++);
    addNote(c.peer, wire, file, c.mediaType, c.outgoing);
    vm_->screen().setPeeking(c.peeking);
    heard_.clear();
    vm_->receipts().acknowledgeMedia(file);
    EXPECT_TRUE(client_->receipts.empty());
    EXPECT_EQ(!heard_.empty(), c.heard);
  }
}

TEST_F(ReceiptsTest, OwnReadReceiptLowersTheUnreadCount) {
  auto chat = s().chats().ensureChat("alice");
  const double t = store::secondsSince1970(clock_->now()) - 100;
  auto readPoint = addMessage(*chat, "r0", t);
  for (int i = 1; i <= 5; ++i)
    addMessage(*chat, "r" + std::to_string(i), t + i * (i > 2 ? 10 : -50));
  chat->setUnreadCount(5);
  ASSERT_TRUE(ctx().save().ok());
  updated_.clear();

  auto peerRead = store::MessageEvent::make("alice", "pr", "r0", "alice", "receipt", "read",
                                            std::nullopt, false, clock_->now());
  vm_->receipts().applyReceiptEvent(peerRead, false);
  EXPECT_EQ(chat->unreadCount(), 5) << "the peer's read receipt is not the user's reading";

  auto ownRead = store::MessageEvent::make("alice", "or", "r0", "me", "receipt", "read",
                                           std::nullopt, false, clock_->now());
  vm_->receipts().applyReceiptEvent(ownRead, true);
  EXPECT_EQ(chat->unreadCount(), 3);
  drain();
  EXPECT_EQ(updated_, (std::vector<QString>{idText(*chat)}));
  (void)readPoint;
}

// The user's own messages after the read point are not unread: read up to
// r0 elsewhere, then one incoming and one own message leave one unread.
TEST_F(ReceiptsTest, OwnReadReceiptCountsOnlyIncomingAfterTheReadPoint) {
  auto chat = s().chats().ensureChat("bob");
  const double t = store::secondsSince1970(clock_->now()) - 100;
  addMessage(*chat, "b0", t);
  addMessage(*chat, "b1", t + 10);
  addMessage(*chat, "b2", t + 20, Kind::text, true, "me");
  chat->setUnreadCount(2);
  ASSERT_TRUE(ctx().save().ok());

  vm_->receipts().applyReceiptEvent(
      store::MessageEvent::make("bob", "or", "b0", "me", "receipt", "read", std::nullopt, false,
                                clock_->now()),
      true);
  EXPECT_EQ(chat->unreadCount(), 1);
}

TEST_F(ReceiptsTest, DeliveryStateOfOwnMessages) {
  auto chat = s().chats().ensureChat("alice");
  auto quiet = addMessage(*chat, "q1", 10, Kind::text, true, "me");
  auto pending = addMessage(*chat, "p1", 11, Kind::text, true, "me");
  pending->setPendingSince(clock_->now());
  auto incoming = addMessage(*chat, "i1", 12);
  ASSERT_TRUE(ctx().save().ok());
  updated_.clear();

  vm_->receipts().onMessageSent("q1");
  EXPECT_TRUE(updated_.empty()) << "nothing to clear, nothing posted";
  vm_->receipts().onMessageSent("p1");
  EXPECT_FALSE(pending->pendingSince());
  EXPECT_EQ(updated_.size(), 1u);

  vm_->receipts().markSendFailed("i1", "no_keys");
  EXPECT_FALSE(incoming->sendFailure());
  vm_->receipts().markSendFailed("q1", "no_keys");
  EXPECT_EQ(quiet->sendFailure(), "no_keys");
  EXPECT_EQ(updated_.size(), 2u);
  vm_->receipts().onMessageSent("q1");
  EXPECT_FALSE(quiet->sendFailure());
}

}  // namespace
}  // namespace kandro::state::testing
