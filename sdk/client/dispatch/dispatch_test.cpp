// The system dispatch and message delivery against a recording transport:
// own echoes and repeats, receipts, operation errors, commands, listeners and
// history paging.
#include <gtest/gtest.h>

#include <array>

#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/event_list_for_test.h"
#include "sdk/client/dispatch/dispatch_fixture_for_test.h"

namespace kandro::client {
namespace {

using testsupport::EventList;

// The dispatch rig with the steps these tests repeat.
struct DispatchFixture : testsupport::DispatchRig {
  // Opens the session with a ROUTE naming `peer` as the own id.
  void open(const std::string& peer) {
    {
      std::lock_guard lk(rec->mu);
      rec->routeOnAuth = R"({"peerId":")" + peer + "\"}";
    }
    ASSERT_TRUE(client->Connect().ok());
  }
  void message(const std::string& from, const std::string& id, uint64_t seq,
               const std::string& body) {
    deliver(frame::FrameData, "{\"message_id\":\"" + id + "\",\"sequence\":" + std::to_string(seq) +
                                  ",\"from\":\"" + from + "\"}\x1e" + body);
  }
};

TEST(Dispatch, OwnEchoAndRepeatsAreDroppedOthersDelivered) {
  DispatchFixture fx;
  std::vector<std::string> got;
  fx.client->dispatch().AddOnMessage(
      [&](const ParsedMessage& m) { got.push_back(std::string(m.Body.text())); });
  fx.open("alice");
  auto id = fx.client->messages().SendTextMessageWithID("bob", "mine", "x");
  ASSERT_TRUE(id.ok());

  fx.message("alice", "mine", 5, "own echo");
  fx.message("alice", "mine", 6, "second echo is a repeat-free message");
  fx.message("bob", "b1", 7, "one");
  fx.message("bob", "b1", 8, "repeat");
  fx.message("bob", "z", 0, "seq 0 is never a repeat");
  fx.message("bob", "z", 0, "seq 0 is never a repeat");
  fx.deliver(frame::FrameData, "no separator");
  EXPECT_EQ(got, (std::vector<std::string>{"second echo is a repeat-free message", "one",
                                           "seq 0 is never a repeat", "seq 0 is never a repeat",
                                           "no separator"}));
  EXPECT_EQ(fx.client->dedup().ExportReceivedSeqs(),
            (std::map<std::string, uint64_t>{{"alice", 6}, {"bob", 8}}));
}

TEST(Dispatch, ListenersAreGuardedAndCalledInOrder) {
  DispatchFixture fx;
  std::vector<std::string> got;
  fx.client->dispatch().AddOnMessage(
      [](const ParsedMessage&) { throw std::runtime_error("listener bug"); });
  fx.client->dispatch().AddOnMessage(
      [&](const ParsedMessage& m) { got.push_back(m.Header.MessageID); });
  fx.client->dispatch().AddOnMessage(
      [&](const ParsedMessage& m) { got.push_back("2:" + m.Header.MessageID); },
      {WithHeaderFields({"from"})});
  fx.message("bob", "a", 1, "x");
  fx.deliver(frame::FrameDeliveryReceipt, R"({"message_id":"q"})");  // not a message
  fx.deliver(frame::FrameRoomMessage,
             "{\"message_id\":\"r\"}\x1e"
             "room");
  EXPECT_EQ(got, (std::vector<std::string>{"a", "2:", "r", "2:"}));
}

TEST(Dispatch, DeliveryReceiptOutcomes) {
  struct Case {
    const char* name;
    std::string payload;
    std::vector<std::string> want;
  };
  const std::array<Case, 5> cases{{
      {"sent", R"({"message_id":"m1","ts":1})", {"sent m1"}},
      {"group sequence", R"({"message_id":"m1","seq":7})", {"group m1 7", "sent m1"}},
      {"suspended",
       R"({"message_id":"m1","status":128,"error":"account suspended","seq":7})",
       {"failed m1 account suspended suspended"}},
      {"blocked",
       R"({"message_id":"m1","status":128,"error":"blocked by Kandro"})",
       {"failed m1 blocked by Kandro blocked"}},
      {"other refusal is never sent",
       R"({"message_id":"m1","status":128,"error":"too big"})",
       {"failed m1 too big other"}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventList ev;
    DispatchFixture fx;
    fx.client->hooks().onMessageSent.set([&](const std::string& id) { ev.add("sent " + id); });
    fx.client->hooks().onGroupMessageSent.set([&](const std::string& id, uint64_t seq) {
      ev.add("group " + id + " " + std::to_string(seq));
    });
    fx.client->hooks().onE2EESendFailed.set([&](const std::string& id, const Error& e) {
      const char* which = errors::is(e, ErrAccountSuspended) ? "suspended"
                          : errors::is(e, ErrBlocked)        ? "blocked"
                                                             : "other";
      ev.add("failed " + id + " " + e.message() + " " + which);
    });
    ASSERT_TRUE(fx.client->messages().SendTextMessageWithID("bob", "m1", "x").ok());
    EXPECT_EQ(fx.client->PendingMessageIDs(), std::vector<std::string>{"m1"});
    fx.deliver(frame::FrameDeliveryReceipt, c.payload);
    auto got = ev.exactlyAfterClose(c.want.size(), *fx.client);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want);
    EXPECT_TRUE(fx.client->PendingMessageIDs().empty());
  }
}

TEST(Dispatch, OperationErrorsAndConnectionErrors) {
  EventList ev;
  DispatchFixture fx;
  fx.client->hooks().onOperationError.set(
      [&](frame::FrameType t, const std::string& m) { ev.add(std::to_string(t) + " " + m); });
  fx.client->hooks().onDisconnect.set([&](const Error& e) { ev.add(e.message()); });
  fx.deliver(frame::FrameError, R"({"original_type":26,"message":"no such message"})");
  ASSERT_EQ(ev.waitFor(1).at(0), "26 no such message");
  // An error that names no operation concerns the connection, which stays.
  fx.deliver(frame::FrameError, R"({"original_type":3,"message":"x"})");
  fx.deliver(frame::FrameError, R"({"message":"y"})");
  fx.deliver(frame::FrameError, R"({"original_type":28,"message":"second"})");
  EXPECT_EQ(ev.waitFor(2), (std::vector<std::string>{"26 no such message", "28 second"}));
}

TEST(Dispatch, CommandsOncePresenceAndCopiesForFrameListeners) {
  EventList ev;
  DispatchFixture fx;
  fx.client->hooks().onMessageDeleted.set(
      [&](const frame::MessageDeletedCommand& c) { ev.add("deleted " + c.CommandID); });
  fx.client->hooks().onChatCleared.set(
      [&](const frame::ChatClearedCommand& c) { ev.add("cleared " + c.CommandID); });
  fx.client->hooks().onPresence.set(
      [&](const frame::PresenceStatus& p) { ev.add("presence " + p.UserID); });
  fx.client->hooks().onTyping.set(
      [&](const frame::Frame& f) { ev.add("typing " + std::string(f.Payload.text())); });
  const std::string del = R"({"command_id":"c1","sequence":40,"message_id":"m","peer_id":"bob"})";
  fx.deliver(frame::FrameMessageDeleted, del);
  fx.deliver(frame::FrameMessageDeleted, del);
  fx.deliver(frame::FrameMessageDeleted, "not json");
  fx.deliver(frame::FrameChatCleared, R"({"command_id":"c2","sequence":41,"peer_id":"bob"})");
  fx.deliver(frame::FramePresence, R"({"online":true})");  // no user id: dropped
  fx.deliver(frame::FramePresence, R"({"user_id":"bob","online":true})");
  fx.deliver(frame::FrameTyping, R"({"to":"alice","typing":true})");
  auto got = ev.exactlyAfterClose(4, *fx.client);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"cleared c2", "deleted c1", "presence bob",
                                           R"(typing {"to":"alice","typing":true})"}));
  EXPECT_EQ(fx.client->dedup().ExportReceivedCmdSeq(), 41u);
}

TEST(Resync, HistoryRequestAndPaging) {
  DispatchFixture fx;
  fx.client->dedup().SeedReceivedSeqs({{"bob", 20'000'000}});
  fx.client->dedup().SeedReceivedCmdSeq(5);
  fx.client->resync().SeedResyncCursors(*frame::decodeJson<ResyncCursors>(R"({"history":"h0"})"));
  ASSERT_TRUE(fx.client->resync().RequestHistory().ok());
  ASSERT_TRUE(fx.rec->waitWritten(1));
  auto first = fx.rec->snapshot().at(0);
  EXPECT_EQ(first.type, frame::FrameData);
  EXPECT_EQ(first.flags & frame::kPriorityMask, 1);
  EXPECT_EQ(first.payload, R"({"type":"history_request","last_received_seq":{"bob":5000000},)"
                           R"("last_received_cmd_seq":5,"cursors":{"history":"h0"}})");

  fx.deliver(
      frame::FrameData,
      R"({"type":"history_ack","cursors":{"text":{"seq":9,"stream_created":1}},"more":true})");
  ASSERT_TRUE(fx.rec->waitWritten(2));
  EXPECT_EQ(fx.rec->snapshot().at(1).payload,
            R"({"type":"history_request","last_received_seq":{"bob":5000000},)"
            R"("last_received_cmd_seq":5,"cursors":{"text":{"seq":9,"stream_created":1}},)"
            R"("continue":true})");
  EXPECT_EQ(*frame::encodeJson(fx.client->resync().currentResyncCursors()),
            R"({"text":{"seq":9,"stream_created":1}})");
  // A type-3 frame that only mentions the word changes nothing.
  fx.deliver(frame::FrameData, R"({"type":"note","text":"\"history_ack\""})");
  EXPECT_EQ(fx.client->resync().currentResyncCursors().Text->Seq, 9u);
}

}  // namespace
}  // namespace kandro::client
