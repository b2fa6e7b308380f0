// A call's own connection against the loopback service over real sockets:
// the modes tried in order (the service refusing some), with the access token
// in no line the process logs, the media-only session and its refusal, the idle
// close and its re-arming by media, a close while dialling, a close that
// waits for its reserved senders and drains, and frames leaving in the order
// they were handed over.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "sdk/client/calls/escalation_fixture_for_test.h"

namespace kandro::client {
namespace {

using EscalatedTransportTest = EscalationFixture;

TEST_F(EscalatedTransportTest, TriesTheModesInOrderAndOpensAMediaOnlySession) {
  // Every line of the process: the inner transports write to the global logger.
  transport::testutil::ScopedCapture process;
  auto& controls = service->core().controls();
  controls.failMode("quic");
  controls.failMode("grpc");
  auto everyMode = [this](const std::string& mode) { return service->addrFor(mode); };
  auto t = EscalatedTransport::create(env(), "room", everyMode, kDefaultEscalationModes);
  auto tp = t->wait(concurrency::Context::background());
  ASSERT_TRUE(tp.ok()) << tp.error().message();
  EXPECT_EQ(t->mode(), "ws");
  EXPECT_TRUE(t->IsConnected());
  EXPECT_TRUE(t->ridesTCP());
  EXPECT_TRUE(log->has("call escalation connected"));

  // Each mode carried an AUTH with the token, in order; the refused ones
  // opened no session.
  std::vector<std::string> tried;
  for (const auto& r : service->core().snapshot()) {
    for (const auto& f : r.frames) {
      if (f.type != frame::FrameAuth) continue;
      tried.push_back(r.mode);
      EXPECT_NE(f.payload.find("\"user_id\":\"tok-a\""), std::string::npos) << f.payload;
    }
  }
  EXPECT_EQ(tried, (std::vector<std::string>{"quic", "grpc", "ws"}));
  auto sessions = mediaSessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].mode, "ws");
  const auto& frames = sessions[0].frames;
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].type, frame::FrameHello);
  const auto hello = nlohmann::json::parse(frames[0].payload);
  EXPECT_EQ(hello["features"], nlohmann::json({"messaging", "rooms", "presence", "keyframe_request",
                                               "media_feedback", "e2ee_call"}));
  EXPECT_EQ(hello["media_only"], true);
  EXPECT_EQ(frames[1].type, frame::FrameAuth);
  (void)t->Close();
  t->waitClosed(concurrency::Context::background());

  // Every mode refused: the failure lists each handshake, and is logged.
  controls.failMode("ws");
  auto refused = EscalatedTransport::create(env(), "room", everyMode, kDefaultEscalationModes);
  auto none = refused->wait(concurrency::Context::background());
  ASSERT_FALSE(none.ok());
  const std::string text = none.error().message();
  size_t at = 0;
  for (const std::string mode : {"quic", "grpc", "ws"}) {
    SCOPED_TRACE(mode);
    at = text.find(mode + "(" + service->addrFor(mode) +
                       "): handshake failed: server rejected escalation handshake: ",
                   at);
    ASSERT_NE(at, std::string::npos) << text;
  }
  EXPECT_TRUE(log->waitFor("call escalation failed"));

  // The inner transports were heard, and no line of the process carries the
  // token.
  EXPECT_TRUE(process.log->has("gRPC transport connected"));
  for (const auto* lines : {&log, &process.log}) {
    for (const auto& line : (*lines)->lines()) {
      EXPECT_EQ(line.find("tok-a"), std::string::npos) << line;
    }
  }
}

TEST_F(EscalatedTransportTest, AfterRouteFramesGoWhereTheirTypeSays) {
  EXPECT_EQ(nlohmann::json::parse(callHelloRecord(false))["features"].size(), 5u);
  auto t = EscalatedTransport::create(env(), "room", onlyWs(), {"ws"});
  ASSERT_TRUE(t->wait(concurrency::Context::background()).ok());
  auto& core = service->core();
  ASSERT_EQ(core.sendRaw("alice", frame::FrameError, R"({"original_type":65,"message":"x"})"), 1u);
  ASSERT_EQ(core.sendRaw("alice", frame::FrameError, "not json"), 1u);
  ASSERT_EQ(core.sendRaw("alice", frame::FrameError, R"({"original_type":64,"message":"x"})"), 1u);
  ASSERT_EQ(core.sendRaw("alice", frame::FrameHeartbeat, ""), 1u);
  ASSERT_EQ(core.sendRaw("alice", frame::FrameCallStatus, R"({"call_id":"c"})"), 1u);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    {
      std::lock_guard lk(mu);
      if (heard.size() >= 4 || std::chrono::steady_clock::now() > deadline) break;
    }
    std::this_thread::yield();
  }
  std::lock_guard lk(mu);
  // After the service's HELLO, only the operation error (64), the heartbeat
  // that is no drain echo and the call status reach the client; the other
  // errors are logged.
  EXPECT_EQ(heard, (std::vector<frame::FrameType>{frame::FrameHello, frame::FrameError,
                                                  frame::FrameHeartbeat, frame::FrameCallStatus}));
  EXPECT_EQ(log->linesStartingWith("escalated call session: server error").size(), 2u);
  (void)t->Close();
}

TEST_F(EscalatedTransportTest, EveryModeFailingGivesOneErrorListingThemInOrder) {
  auto t = EscalatedTransport::create(
      env(), "room", [](const std::string&) { return kNowhere; }, kDefaultEscalationModes);
  auto tp = t->wait(concurrency::Context::background());
  ASSERT_FALSE(tp.ok());
  const std::string text = tp.error().message();
  EXPECT_EQ(
      text.rfind("call escalation: all transports failed: quic(127.0.0.1:1): connect failed", 0),
      0u)
      << text;
  const auto grpc = text.find("; grpc(127.0.0.1:1): ");
  const auto ws = text.find("; ws(127.0.0.1:1): ");
  EXPECT_NE(grpc, std::string::npos);
  EXPECT_NE(ws, std::string::npos);
  EXPECT_LT(grpc, ws);
  frame::Frame f;
  f.Type = frame::FrameJoinMedia;
  EXPECT_EQ(t->SendFrame(f).message(), text);
  EXPECT_TRUE(t->SendFrameMedia(f).ok());  // dropped without an error
  EXPECT_TRUE(log->waitFor("call escalation: instance closed"));
}

TEST_F(EscalatedTransportTest, ARefusedAuthEndsTheHandshakeWithTheServersError) {
  auto t = EscalatedTransport::create(env("tok-unknown"), "room", onlyWs(), {"ws"});
  auto tp = t->wait(concurrency::Context::background());
  ASSERT_FALSE(tp.ok());
  EXPECT_NE(tp.error().message().find(
                "handshake failed: server rejected escalation handshake: {\"message\":"),
            std::string::npos)
      << tp.error().message();
}

TEST_F(EscalatedTransportTest, AnIdleConnectionClosesAfterSixtySecondsUnlessMediaFlows) {
  auto t = EscalatedTransport::create(env(), "room", onlyWs(), {"ws"});
  ASSERT_TRUE(t->wait(concurrency::Context::background()).ok());
  ASSERT_TRUE(t->tryReserve());
  t->release();
  const auto armed = clock.now();
  // Media during the period re-arms the timer.
  frame::Frame audio;
  audio.Type = frame::FrameAudio;
  clock.advance(30s);
  ASSERT_TRUE(t->SendFrameMedia(audio).ok());
  clock.advance(30s);
  ASSERT_TRUE(clock.waitForSleeperUntil(armed + 120s));
  EXPECT_FALSE(t->closed());
  clock.advance(60s);
  ASSERT_TRUE(log->waitFor("call escalation: instance closed"));
  EXPECT_TRUE(t->closed());
  EXPECT_TRUE(idleClosed);
  EXPECT_FALSE(t->tryReserve());
}

TEST_F(EscalatedTransportTest, ACloseWhileDiallingClosesTheNewConnection) {
  gate.emplace();
  auto t = EscalatedTransport::create(env(), "room", onlyWs(), {"ws"});
  EXPECT_TRUE(t->Close().ok());
  gate->release();
  auto tp = t->wait(concurrency::Context::background());
  ASSERT_FALSE(tp.ok());
  EXPECT_EQ(tp.error().message(), "call escalation closed before connecting");
  frame::Frame f;
  EXPECT_EQ(t->SendFrame(f).message(), "call escalation closed before connecting");
  ASSERT_TRUE(service->core().waitUntil([](const auto& records) {
    for (const auto& r : records) {
      if (r.mediaOnly && !r.closed) return false;
    }
    return true;
  }));
}

TEST_F(EscalatedTransportTest, CloseWaitsForReservedSendersThenDrains) {
  auto t = EscalatedTransport::create(env(), "room", onlyWs(), {"ws"});
  ASSERT_TRUE(t->wait(concurrency::Context::background()).ok());
  t->reserve();
  EXPECT_TRUE(t->Close().ok());
  frame::Frame join;
  join.Type = frame::FrameJoinMedia;
  join.Payload =
      frame::PayloadBytes::copyOf(std::string_view(R"({"call_id":"c","room_id":"room"})"));
  EXPECT_TRUE(t->SendFrame(join).ok());  // a reserved sender is still served
  EXPECT_FALSE(t->tryReserve());
  t->release();
  // The drain probe's echo ends the wait without the 2 s passing.
  t->waitClosed(concurrency::Context::background());
  EXPECT_TRUE(log->has("call escalation: instance closed"));
  auto sessions = mediaSessions();
  ASSERT_EQ(sessions.size(), 1u);
  bool probed = false;
  for (const auto& f : sessions[0].frames) probed |= f.type == frame::FrameHeartbeat;
  EXPECT_TRUE(probed);
  std::lock_guard lk(mu);
  for (auto type : heard) EXPECT_NE(type, frame::FrameHeartbeat);  // the echo was consumed
}

// A hang-up handed over after the join it follows, but sent by a task that
// runs first, still leaves behind it; a place given up unused holds nothing up.
TEST_F(EscalatedTransportTest, FramesLeaveInTheOrderTheyWereHandedOver) {
  gate.emplace();
  auto t = EscalatedTransport::create(env(), "room", onlyWs(), {"ws"});
  auto joinTurn = t->takeTurn();
  auto givenUp = t->takeTurn();
  auto closeTurn = t->takeTurn();
  frame::Frame close;
  close.Type = frame::FrameStreamClose;
  close.StreamID = 7;
  Status closeSent;
  std::thread hangUp([&] { closeSent = t->SendFrame(close, *closeTurn); });
  givenUp.reset();
  gate->release();
  ASSERT_TRUE(t->wait(concurrency::Context::background()).ok());
  std::this_thread::sleep_for(20ms);  // time enough for the hang-up to go, were it let

  frame::Frame join;
  join.Type = frame::FrameJoinMedia;
  join.StreamID = 7;
  join.Payload =
      frame::PayloadBytes::copyOf(std::string_view(R"({"call_id":"c","room_id":"room"})"));
  EXPECT_TRUE(t->SendFrame(join, *joinTurn).ok());
  hangUp.join();
  EXPECT_TRUE(closeSent.ok()) << closeSent.message();
  EXPECT_EQ(t->SendFrame(join, *joinTurn).message(), "call escalation: turn already used");

  std::vector<uint16_t> order;
  ASSERT_TRUE(service->core().waitUntil([&](const auto& records) {
    order.clear();
    for (const auto& r : records) {
      if (!r.mediaOnly) continue;
      for (const auto& f : r.frames) {
        if (f.type == frame::FrameJoinMedia || f.type == frame::FrameStreamClose) {
          order.push_back(f.type);
        }
      }
    }
    return order.size() == 2;
  }));
  EXPECT_EQ(order, (std::vector<uint16_t>{frame::FrameJoinMedia, frame::FrameStreamClose}));
  (void)t->Close();
  t->waitClosed(concurrency::Context::background());
}

}  // namespace
}  // namespace kandro::client
