// Incoming one-to-one messages: chats and rows, duplicates, unread counts,
// sounds, unknown senders and structured texts.
#include <array>

#include "app/state/app_state_test_support.h"

namespace kandro::state::testing {
namespace {

class IncomingMessagesTest : public AppStateTest {};

TEST_F(IncomingMessagesTest, FirstMessageCreatesTheChatAndOneRow) {
  deliver("alice", "m1", "hello", millisAgo(5));
  deliver("alice", "m1", "hello", millisAgo(5));
  drain();
  auto chat = chatOf("alice");
  ASSERT_TRUE(chat);
  auto rows = rowsOf("alice");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->body(), "hello");
  EXPECT_FALSE(rows[0]->isOutgoing());
  EXPECT_EQ(chat->unreadCount(), 1) << "the repeat changes nothing";
  EXPECT_EQ(host_.sounds.size(), 1u);
  EXPECT_EQ(vm_->incoming().unknownSenders(), std::set<std::string>{"alice"});
  // The chat made, then its first message; the repeat announces nothing.
  EXPECT_EQ(updated_, (std::vector<QString>{idText(*chat), idText(*chat)}));
  EXPECT_EQ(vm_->peerStatus().statusText("alice"), "online");
}

TEST_F(IncomingMessagesTest, MessagesWithoutIdAreNeverDuplicates) {
  deliver("alice", "", "one");
  deliver("alice", "", "one");
  auto rows = rowsOf("alice");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[0]->messageId());
}

TEST_F(IncomingMessagesTest, DroppedMessagesLeaveNoTrace) {
  struct Case {
    const char* name;
    std::string sender;
    std::string target;
  };
  const std::array<Case, 3> cases{{
      {"own message without target", "me", ""},
      {"own message to oneself", "me", "me"},
      {"peer from nobody to nobody", "", ""},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deliver(c.sender, "x1", "hi", 0, c.target);
  }
  drain();
  EXPECT_TRUE(s().chats().allChats().empty());
  EXPECT_TRUE(updated_.empty());
}

TEST_F(IncomingMessagesTest, OwnMessageFromAnotherDeviceIsOutgoingAndSilent) {
  vm_->incoming().handleIncomingMessage("me", "alice", "o1", "from my phone", 0, {});
  auto rows = rowsOf("alice");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0]->isOutgoing());
  EXPECT_EQ(chatOf("alice")->unreadCount(), 0);
  EXPECT_TRUE(host_.sounds.empty());
  EXPECT_TRUE(vm_->incoming().unknownSenders().empty());
  // The server's copy of a message this device stored already goes nowhere.
  vm_->incoming().handleIncomingMessage("me", "bob", "o1", "from my phone", 0, {});
  EXPECT_FALSE(chatOf("bob") && !rowsOf("bob").empty());
}

TEST_F(IncomingMessagesTest, UnreadCountAndSoundFollowScreenSyncAndMute) {
  struct Case {
    const char* name;
    bool onScreen;
    bool active;
    bool muted;
    bool catchingUp;
    double age;
    int unread;
    int sounds;
    bool deferred;
  };
  const std::array<Case, 7> cases{{
      {"closed chat", false, true, false, false, 5, 1, 1, false},
      {"open chat", true, true, false, false, 5, 0, 1, true},
      {"open chat, app in background", true, false, false, false, 5, 1, 1, false},
      {"muted", false, true, true, false, 5, 1, 0, false},
      {"catching up, 119 s old", false, true, false, true, 119, 1, 1, false},
      {"catching up, 120 s old", false, true, false, true, 120, 1, 0, false},
      {"settled, old message", false, true, false, false, 5000, 1, 1, false},
  }};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string peer = "peer" + std::to_string(n++);
    auto chat = s().chats().ensureChat(peer);
    chat->setIsMuted(c.muted);
    if (c.catchingUp) {
      vm_->onClientConnected();
      vm_->handleServiceNotice(R"({"type":"history_ack","more":true})");
    } else {
      vm_->handleServiceNotice(R"({"type":"history_ack"})");
    }
    ASSERT_FALSE(vm_->catchUp().firstSync());
    vm_->screen().setVisibleChatId(c.onScreen ? std::optional(chat->id()) : std::nullopt);
    vm_->setApplicationActive(c.active);
    host_.sounds.clear();
    deliver(peer, "m-" + peer, "hi", millisAgo(c.age));
    EXPECT_EQ(chatOf(peer)->unreadCount(), c.unread);
    ASSERT_EQ(host_.sounds.size(), static_cast<std::size_t>(c.sounds));
    if (c.sounds) {
      EXPECT_EQ(host_.sounds[0].second, c.deferred);
    }
  }
}

TEST_F(IncomingMessagesTest, NotificationsForNewMessagesFromPeersOnly) {
  vm_->handleServiceNotice(R"({"type":"history_ack"})");
  ASSERT_FALSE(vm_->catchUp().firstSync());
  s().chats().ensureChat("muted")->setIsMuted(true);
  deliver("alice", "m1", "hello");
  deliver("alice", "m1", "hello");  // the same message again
  deliver("muted", "m2", "psst");
  vm_->incoming().handleIncomingMessage("me", "alice", "o1", "from my phone", 0, {});
  const std::vector<std::vector<std::string>> expected{{"alice", "text", "hello", "alice"}};
  EXPECT_EQ(notified_, expected);
}

TEST_F(IncomingMessagesTest, FirstSyncStoresWithoutCountOrSound) {
  vm_->onClientConnected();  // the store holds no chat
  ASSERT_TRUE(vm_->catchUp().firstSync());
  deliver("alice", "m1", "old news", millisAgo(1));
  EXPECT_EQ(chatOf("alice")->unreadCount(), 0);
  EXPECT_TRUE(host_.sounds.empty());
  EXPECT_TRUE(notified_.empty());
  EXPECT_EQ(rowsOf("alice").size(), 1u);
}

TEST_F(IncomingMessagesTest, ZeroTimestampIsStampedNow) {
  deliver("alice", "m1", "hi", 0);
  EXPECT_EQ(rowsOf("alice")[0]->timestamp(), clock_->now());
}

TEST_F(IncomingMessagesTest, StructuredTextsBecomeTextAndSideFields) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<store::TextEntity> entities;
    std::string text;
    bool forwarded;
    bool quoted;
    bool actions;
    bool keepsEntities;
  };
  const std::string fwd =
      R"({"forward":{"original_message_id":"o1","original_sender_id":"carol","original_sender_name":"Carol","batch_id":"b1","original_ts":1700000000000},"text":"inner"})";
  const std::string fwdQuote =
      R"({"forward":{"original_message_id":"o1","original_sender_id":"carol"},"text":"{\"quote\":{\"items\":[{\"message_id\":\"q\",\"sender_id\":\"s\",\"text\":\"t\"}]},\"text\":\"x\"}"})";
  const std::string quote =
      R"({"quote":{"items":[{"message_id":"q1","sender_id":"bob","text":"earlier","ts":5}]},"text":"answer"})";
  const std::string emptyQuote = R"({"quote":{"items":[]},"text":"answer"})";
  const std::array<Case, 7> cases{{
      {"plain",
       "just text",
       {{"bold", 0, 4, std::nullopt}},
       "just text",
       false,
       false,
       false,
       true},
      {"action card",
       R"({"actions":{"of":"x","items":[]},"text":"pick one"})",
       {},
       "pick one",
       false,
       false,
       true,
       false},
      {"action reply",
       R"({"action":{"id":"a"},"text":"picked"})",
       {},
       "picked",
       false,
       false,
       false,
       false},
      {"report card",
       R"({"report":{"id":"r"},"text":"reported"})",
       {},
       "reported",
       false,
       false,
       false,
       false},
      {"forwarded", fwd, {{"bold", 0, 1, std::nullopt}}, "inner", true, false, false, false},
      {"forwarded quote stays",
       fwdQuote,
       {},
       R"({"quote":{"items":[{"message_id":"q","sender_id":"s","text":"t"}]},"text":"x"})",
       true,
       false,
       false,
       false},
      {"quote", quote, {}, "answer", false, true, false, false},
  }};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "s" + std::to_string(n++);
    vm_->incoming().handleIncomingMessage("alice", "me", id, c.body, 0, c.entities);
    auto row = s().messages().message(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->body(), c.text);
    EXPECT_EQ(row->forwardedOriginalMessageId().has_value(), c.forwarded);
    EXPECT_EQ(row->quotedJSON().has_value(), c.quoted);
    EXPECT_EQ(row->actionsJSON().has_value(), c.actions);
    EXPECT_EQ(row->entitiesJSON().has_value(), c.keepsEntities);
  }
  auto fwdRow = s().messages().message("s4");
  EXPECT_EQ(fwdRow->forwardedOriginalSenderName(), "Carol");
  EXPECT_EQ(fwdRow->forwardedBatchId(), "b1");
  EXPECT_EQ(fwdRow->forwardedOriginalTimestamp(), store::dateFromSeconds(1700000000.0));
  EXPECT_EQ(s().messages().message("s6")->quotedJSON(),
            R"([{"message_id":"q1","sender_id":"bob","text":"earlier","ts":5}])");

  vm_->incoming().handleIncomingMessage("alice", "me", "eq", emptyQuote, 0, {});
  EXPECT_EQ(s().messages().message("eq")->body(), emptyQuote);
  EXPECT_FALSE(s().messages().message("eq")->quotedJSON());
}

TEST_F(IncomingMessagesTest, EditsAndReceiptsThatCameFirstApplyOnArrival) {
  const std::int64_t sent = millisAgo(60);
  vm_->events().onMessageEvent([&] {
    auto e = event("alice", "ed1", "edit", sent + 1000);
    e.body.edit = app::MessageEventPayload::Edit{"m1", "fixed text", std::nullopt, {}, {}};
    return e;
  }());
  vm_->events().onMessageEvent([&] {
    auto e = event("me", "own-read", "receipt", sent + 2000, "alice");
    e.body.receipt = app::MessageEventPayload::Receipt{"m1", "read"};
    return e;
  }());
  deliver("alice", "m1", "typo text", sent);
  auto row = s().messages().message("m1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->body(), "fixed text");
  EXPECT_TRUE(row->editedAt());
  auto receipts = s().events().receiptEvents("alice", "me", std::string("read"));
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0]->targetTimestamp(), row->timestamp());
}

}  // namespace
}  // namespace kandro::state::testing
