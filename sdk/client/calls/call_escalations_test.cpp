// The client's call connections against the loopback service: which main
// connections need one, one failure report per instance, the fall back to a
// main connection that carries calls, rejoining after a reconnect, and media
// relayed between two call connections of one room exactly as sent.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include <nlohmann/json.hpp>

#include "sdk/client/calls/call_escalations.h"
#include "sdk/client/calls/call_move.h"
#include "sdk/client/calls/escalation_fixture_for_test.h"
#include "testing/service/call_routes.h"

namespace kandro::client {
namespace {

TEST(CallRoute, FollowsTheMainConnection) {
  const std::vector<std::string> all = {"quic", "grpc", "ws"};
  const struct {
    const char* mode;
    bool datagrams, onMain, needs, carries;
    std::vector<std::string> modes;
  } cases[] = {
      {"quic", false, false, false, false, {}},     {"h3", true, false, false, true, {}},
      {"h3", false, false, true, false, all},       {"h2", false, false, true, false, all},
      {"grpc", false, false, true, true, {"grpc"}}, {"grpc", false, true, false, true, {"grpc"}},
      {"ws", false, false, true, true, {"ws"}},     {"ws", false, true, false, true, {"ws"}},
      {"", false, false, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.datagrams ? " datagrams" : "") +
                 (c.onMain ? " on main" : ""));
    const auto r = callRouteFor(c.mode, c.datagrams, c.onMain);
    EXPECT_EQ(r.needsEscalation, c.needs);
    EXPECT_EQ(r.mainCarriesCalls, c.carries);
    EXPECT_EQ(r.modes, c.modes);
  }
}

class CallEscalationsTest : public EscalationFixture {
 protected:
  CallEscalationsEnv calls(const std::string& mainMode, EscalatedTransport::AddrFor sameServer) {
    CallEscalationsEnv e;
    e.escalation = env();
    e.mainMode = [mainMode] { return mainMode; };
    e.mainDatagrams = [] { return false; };
    e.sameServer = std::move(sameServer);
    e.sendMain = [this](frame::FramePtr f) {
      std::lock_guard lk(mu);
      onMain.push_back(f->Type);
      return Status();
    };
    e.setCallMode = [this](bool on) { callMode = on; };
    e.reportFailed = [this](const std::string& room, const std::string& op,
                            const std::string& err) {
      std::lock_guard lk(mu);
      failures.push_back(room + "|" + op + "|" + err);
    };
    e.legs = [this] { return legs; };
    return e;
  }
  static frame::Frame invite() {
    frame::Frame f;
    f.Type = frame::FrameCallInvite;
    f.Payload = frame::PayloadBytes::copyOf(std::string_view(R"({"callee_id":"bob"})"));
    return f;
  }

  std::vector<frame::FrameType> onMain;
  std::vector<std::string> failures;
  std::vector<CallLeg> legs;
  std::atomic<bool> callMode{false};
};

TEST_F(CallEscalationsTest, AnHTTP2MainConnectionReportsOneFailurePerInstance) {
  CallEscalations ce(calls("h2", [](const std::string&) { return kNowhere; }));
  EXPECT_TRUE(ce.route().needsEscalation);
  auto first = ce.reserve("room");
  auto second = ce.reserve("room");
  ASSERT_EQ(first, second);
  ce.sendEscalatedFrame(first, "room", invite(), "StartCall");
  ce.sendEscalatedFrame(second, "room", invite(), "CancelCall");
  std::lock_guard lk(mu);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].rfind("room|StartCall|call escalation: all transports failed: quic(", 0),
            0u)
      << failures[0];
  EXPECT_LT(failures[0].find("; grpc("), failures[0].find("; ws("));
  EXPECT_TRUE(onMain.empty());
  EXPECT_TRUE(log->has("StartCall: call escalation send failed"));
}

TEST_F(CallEscalationsTest, AWebSocketMainConnectionTakesTheCallWhenItsOwnFails) {
  CallEscalations ce(calls("ws", [](const std::string&) { return kNowhere; }));
  auto t = ce.reserve("room");
  ce.promote(5, "room", t);
  ce.sendEscalatedFrame(t, "room", invite(), "StartCall");
  {
    std::lock_guard lk(mu);
    EXPECT_EQ(onMain, std::vector<frame::FrameType>{frame::FrameCallInvite});
    EXPECT_TRUE(failures.empty());
  }
  EXPECT_TRUE(ce.callOnMain());
  EXPECT_TRUE(callMode);
  EXPECT_FALSE(ce.route().needsEscalation);
  EXPECT_EQ(ce.mediaTransport(5), nullptr);
  ce.forgetStream(5);
  EXPECT_FALSE(callMode);
  EXPECT_TRUE(ce.route().needsEscalation);
}

TEST_F(CallEscalationsTest, AfterAReconnectTheSessionOpensAgainAndEachLegRejoins) {
  CallEscalations ce(calls("ws", [this](const std::string&) { return service->wsAddr(); }));
  auto t = ce.reserve("room");
  auto inner = t->wait(concurrency::Context::background());
  ASSERT_TRUE(inner.ok()) << inner.error().message();
  ce.promote(5, "room", t);
  ce.promote(6, "room", t);
  legs = {CallLeg{5, "room", "call-1", clock.now()}, CallLeg{6, "room", "", clock.now()},
          CallLeg{7, "room", "call-2", clock.now()}};
  ce.resume(*t, **inner);
  t->release();
  ASSERT_TRUE(service->core().waitUntil([](const auto& records) {
    for (const auto& r : records) {
      for (const auto& f : r.frames) {
        if (f.type == frame::FrameJoinMedia) return true;
      }
    }
    return false;
  }));

  auto sessions = mediaSessions();
  ASSERT_EQ(sessions.size(), 1u);
  int auths = 0;
  std::vector<std::pair<uint32_t, std::string>> joins;
  for (const auto& f : sessions[0].frames) {
    auths += f.type == frame::FrameAuth ? 1 : 0;
    if (f.type == frame::FrameJoinMedia) joins.emplace_back(f.streamId, f.payload);
  }
  EXPECT_EQ(auths, 2);
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0].first, 5u);
  EXPECT_EQ(nlohmann::json::parse(joins[0].second),
            nlohmann::json({{"call_id", "call-1"}, {"room_id", "room"}}));
  EXPECT_TRUE(log->has("call resumed on its own connection call_id=call-1 room_id=room"));
  ce.closeAll();
}

TEST_F(CallEscalationsTest, SlowAudioMovesTheCallToQUIC) {
  CallEscalations ce(
      calls("ws", [this](const std::string& mode) { return service->addrFor(mode); }));
  auto t = ce.reserve("room");
  ASSERT_TRUE(t->wait(concurrency::Context::background()).ok());
  ce.promote(5, "room", t);
  t->release();
  legs = {CallLeg{5, "room", "call-1", clock.now()}};
  int linkChanges = 0;
  CallMove move(CallMoveEnv{clock, [this]() -> std::optional<CallLeg> { return legs[0]; },
                            [&ce](uint32_t stream) {
                              auto media = ce.mediaTransport(stream);
                              return media && media->ridesTCP();
                            },
                            [&](const CallLeg& leg) {
                              ce.moveToQUIC(leg, ce.mediaTransport(leg.stream), move,
                                            [&] { ++linkChanges; });
                              move.moveEnded();
                            }});
  clock.advance(10s);
  for (int i = 0; i < 6; ++i) {
    clock.advance(1s);
    (void)move.noteCallDelay(1500, true, 1000);
  }
  EXPECT_EQ(move.tries(), 1);
  auto moved = ce.mediaTransport(5);
  ASSERT_NE(moved, t);
  EXPECT_EQ(moved->mode(), "quic");
  EXPECT_FALSE(moved->ridesTCP());
  EXPECT_EQ(move.movedAfterMs(), 16000);
  EXPECT_EQ(linkChanges, 1);
  EXPECT_TRUE(t->closed());
  EXPECT_TRUE(log->has("call moved to quic call_id=call-1 room_id=room"));
  // Later slow windows start nothing.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(move.noteCallDelay(1500, false, 1000));

  // A call whose connection changed meanwhile is left alone.
  ce.moveToQUIC(CallLeg{5, "room", "call-1", clock.now()}, t, move, nullptr);
  EXPECT_EQ(ce.mediaTransport(5), moved);
  (void)moved->Close();
}

// A redirect's connection for a stream is not kept per room; it replaces the
// stream's connection, which leaves the room table and closes.
TEST_F(CallEscalationsTest, AStreamsNewConnectionReplacesAndClosesTheOldOne) {
  CallEscalations ce(calls("ws", onlyWs()));
  auto roomOne = ce.getOrCreate("room");
  ce.registerStream(5, roomOne);  // still the room's entry as well
  auto redirected = ce.redirectStream(5, "room", onlyWs());
  EXPECT_EQ(ce.mediaTransport(5), redirected);
  EXPECT_TRUE(roomOne->closed());
  auto fresh = ce.getOrCreate("room");
  EXPECT_NE(fresh, roomOne);
  EXPECT_NE(fresh, redirected);
  EXPECT_FALSE(redirected->closed());
  redirected->release();
  ce.closeAll();
}

// Closing all ends at the drain timeout plus 1 s on the client's clock even
// while a stream's connection still dials, and forgets the stream.
TEST_F(CallEscalationsTest, ClosingAllEndsAtTheDrainBoundWhileAConnectionStillDials) {
  CallEscalations ce(calls("ws", onlyWs()));
  gate.emplace();
  auto dialling = ce.redirectStream(5, "room", onlyWs());
  dialling->release();
  const auto start = clock.now();
  auto closed = std::async(std::launch::async, [&ce] { ce.closeAll(); });
  ASSERT_TRUE(clock.waitForSleeperUntil(start + 3s));
  clock.advance(3s - 1ms);
  EXPECT_EQ(closed.wait_for(50ms), std::future_status::timeout);
  clock.advance(1ms);
  ASSERT_EQ(closed.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(ce.mediaTransport(5), nullptr);
  EXPECT_TRUE(dialling->closed());
  gate->release();
  auto tp = dialling->wait(concurrency::Context::background());
  ASSERT_FALSE(tp.ok());
  EXPECT_EQ(tp.error().message(), "call escalation closed before connecting");
}

TEST_F(CallEscalationsTest, MediaOfOneRoomIsRelayedAsSent) {
  // What bob's connection hears, as "payload|flags".
  std::mutex heardMu;
  std::condition_variable heardCv;
  std::vector<std::string> bobHeard;
  auto alice = EscalatedTransport::create(env(), "room", onlyWs(), {"ws"});
  auto bob = EscalatedTransport::create(
      envFor("tok-b",
             [&](frame::FramePtr f) {
               std::lock_guard lk(heardMu);
               bobHeard.push_back(std::string(f->Payload.text()) + "|" + std::to_string(f->Flags));
               heardCv.notify_all();
             }),
      "room", onlyWs(), {"ws"});
  for (auto* t : {&alice, &bob}) {
    ASSERT_TRUE((*t)->wait(concurrency::Context::background()).ok());
  }
  for (auto [t, stream] : {std::pair{alice, 1u}, std::pair{bob, 2u}}) {
    frame::Frame join;
    join.Type = frame::FrameJoinMedia;
    join.StreamID = stream;
    join.Payload =
        frame::PayloadBytes::copyOf(std::string_view(R"({"call_id":"c","room_id":"r"})"));
    ASSERT_TRUE(t->SendFrame(join).ok());
  }
  // Both streams are tied to the room before any media.
  ASSERT_TRUE(service->core().waitUntil([](const auto& records) {
    int joins = 0;
    for (const auto& r : records) {
      for (const auto& f : r.frames) joins += f.type == frame::FrameJoinMedia ? 1 : 0;
    }
    return joins == 2;
  }));
  for (int i = 0; i < 3; ++i) {
    frame::Frame audio;
    audio.Type = frame::FrameAudio;
    audio.Flags = 0x20;
    audio.StreamID = 1;
    audio.Payload = frame::PayloadBytes::copyOf(std::string_view("sealed-" + std::to_string(i)));
    ASSERT_TRUE(alice->SendFrameMedia(audio).ok());
  }
  {
    std::unique_lock lk(heardMu);
    ASSERT_TRUE(heardCv.wait_for(lk, 10s, [&] { return bobHeard.size() >= 3; }));
    EXPECT_EQ(bobHeard, (std::vector<std::string>{"sealed-0|32", "sealed-1|32", "sealed-2|32"}));
  }
  const auto relayed = service->core().relayedMedia();
  ASSERT_EQ(relayed.size(), 3u);
  for (const auto& r : relayed) EXPECT_EQ(r.flags, 0x20);
  (void)alice->Close();
  (void)bob->Close();
}

}  // namespace
}  // namespace kandro::client
