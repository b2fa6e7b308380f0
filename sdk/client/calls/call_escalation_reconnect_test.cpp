// A call connection whose media-only session the service cuts: the inner
// WebSocket transport reconnects by itself, the client authenticates again
// once and sends one join-media frame per call leg on that connection, and
// media flows both ways again through the service's relay. No line the
// process logs meanwhile carries the access token.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <optional>

#include <nlohmann/json.hpp>

#include "sdk/client/calls/call_escalations.h"
#include "sdk/client/calls/escalation_fixture_for_test.h"

namespace kandro::client {
namespace {

using transport::testutil::ScopedCapture;

// The payloads one side's call connection hears, in order.
struct HeardMedia {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> payloads;
  std::function<void(frame::FramePtr)> sink() {
    return [this](frame::FramePtr f) {
      std::lock_guard lk(mu);
      payloads.emplace_back(f->Payload.text());
      cv.notify_all();
    };
  }
  // Waits until `payload` was heard.
  bool waitFor(const std::string& payload) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, 20s, [&] {
      return std::find(payloads.begin(), payloads.end(), payload) != payloads.end();
    });
  }
};

frame::Frame audio(uint32_t stream, const std::string& payload) {
  frame::Frame f;
  f.Type = frame::FrameAudio;
  f.Flags = 0x20;
  f.StreamID = stream;
  f.Payload = frame::PayloadBytes::copyOf(std::string_view(payload));
  return f;
}

size_t countType(const testing::ConnectionRecord& r, frame::FrameType type) {
  return static_cast<size_t>(std::count_if(r.frames.begin(), r.frames.end(),
                                           [type](const auto& f) { return f.type == type; }));
}

class CallConnectionReconnect : public EscalationFixture {
 protected:
  // alice's media-only sessions, oldest first.
  std::vector<testing::ConnectionRecord> aliceSessions() {
    std::vector<testing::ConnectionRecord> out;
    for (auto& r : mediaSessions()) {
      if (r.user == "alice") out.push_back(std::move(r));
    }
    return out;
  }
};

TEST_F(CallConnectionReconnect, ACutSessionIsOpenedAgainOnceAndEachLegRejoins) {
  ScopedCapture process;
  HeardMedia atAlice, atBob;

  std::optional<CallEscalations> calls;
  std::mutex legsMu;
  std::vector<CallLeg> legs;  // guarded by legsMu
  CallEscalationsEnv e;
  e.escalation = envFor("tok-a", atAlice.sink());
  e.escalation.resume = [&calls](EscalatedTransport& t, transport::Transport& inner) {
    calls->resume(t, inner);
  };
  e.mainMode = [] { return std::string("ws"); };
  e.mainDatagrams = [] { return false; };
  e.sameServer = [this](const std::string&) { return service->wsAddr(); };
  e.sendMain = [](frame::FramePtr) { return Status(); };
  e.legs = [&] {
    std::lock_guard lk(legsMu);
    return legs;
  };
  calls.emplace(std::move(e));

  // alice's connection carries two legs (two calls in two rooms); a third
  // leg rides no call connection of hers.
  auto t = calls->reserve("room");
  ASSERT_TRUE(t->wait(concurrency::Context::background()).ok());
  calls->promote(5, "room", t);
  calls->promote(6, "room-2", t);
  t->release();
  {
    std::lock_guard lk(legsMu);
    legs = {CallLeg{5, "room", "call-1", clock.now()}, CallLeg{6, "room-2", "call-2", clock.now()},
            CallLeg{7, "room-3", "call-3", clock.now()}};
  }
  ASSERT_TRUE(calls->sendVia(t, joinMediaFrame(CallLeg{5, "room", "call-1", {}})).ok());
  ASSERT_TRUE(calls->sendVia(t, joinMediaFrame(CallLeg{6, "room-2", "call-2", {}})).ok());

  // bob's own connection in the first room.
  auto bob = EscalatedTransport::create(envFor("tok-b", atBob.sink()), "room", onlyWs(), {"ws"});
  ASSERT_TRUE(bob->wait(concurrency::Context::background()).ok());
  ASSERT_TRUE(bob->SendFrame(joinMediaFrame(CallLeg{2, "room", "call-1", {}})).ok());
  ASSERT_TRUE(service->core().waitUntil([](const auto& records) {
    size_t joins = 0;
    for (const auto& r : records) joins += countType(r, frame::FrameJoinMedia);
    return joins == 3;
  }));
  ASSERT_TRUE(t->SendFrameMedia(audio(5, "before-cut")).ok());
  ASSERT_TRUE(atBob.waitFor("before-cut"));

  auto before = aliceSessions();
  ASSERT_EQ(before.size(), 1u);
  ASSERT_TRUE(service->core().dropSession(before[0].id));

  // The new session: its AUTH and both legs' join-media frames.
  ASSERT_TRUE(service->core().waitUntil(
      [first = before[0].id](const auto& records) {
        for (const auto& r : records) {
          if (r.id != first && r.user == "alice" && r.mediaOnly &&
              countType(r, frame::FrameJoinMedia) == 2) {
            return true;
          }
        }
        return false;
      },
      20s));
  EXPECT_TRUE(process.log->has("ws reconnected successfully"));

  // Media flows again both ways: alice's leg on the new session reaches bob,
  // and bob's reaches alice.
  ASSERT_TRUE(t->SendFrameMedia(audio(5, "after-cut")).ok());
  ASSERT_TRUE(atBob.waitFor("after-cut"));
  ASSERT_TRUE(bob->SendFrameMedia(audio(2, "from-bob")).ok());
  ASSERT_TRUE(atAlice.waitFor("from-bob"));

  const auto after = aliceSessions();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_TRUE(after[0].closed);
  const auto& again = after[1];
  EXPECT_FALSE(again.closed);
  EXPECT_EQ(again.mode, "ws");
  EXPECT_EQ(countType(again, frame::FrameHello), 1u);
  EXPECT_EQ(countType(again, frame::FrameAuth), 1u);
  std::vector<std::pair<uint32_t, nlohmann::json>> joins;
  for (const auto& f : again.frames) {
    if (f.type == frame::FrameJoinMedia)
      joins.emplace_back(f.streamId, nlohmann::json::parse(f.payload));
  }
  std::sort(joins.begin(), joins.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  EXPECT_EQ(joins, (std::vector<std::pair<uint32_t, nlohmann::json>>{
                       {5, {{"call_id", "call-1"}, {"room_id", "room"}}},
                       {6, {{"call_id", "call-2"}, {"room_id", "room-2"}}}}));
  // The service may take a join before its sender logs that it went out.
  ASSERT_TRUE(log->waitForLines("call resumed on its own connection", 2));
  EXPECT_EQ(log->linesStartingWith("call resumed on its own connection").size(), 2u);
  EXPECT_FALSE(log->has("call escalation: session not restored after reconnect"));

  // The reconnect's AUTH carried the token; no line of the process did.
  for (const auto* lines : {&log, &process.log}) {
    for (const auto& line : (*lines)->lines()) {
      EXPECT_EQ(line.find("tok-a"), std::string::npos) << line;
    }
  }
  calls->closeAll();
  (void)bob->Close();
  bob->waitClosed(concurrency::Context::background());
}

}  // namespace
}  // namespace kandro::client
