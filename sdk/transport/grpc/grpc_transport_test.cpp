// The gRPC transport against the loopback service over real TLS connections.
#include "sdk/transport/grpc/grpc_transport.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "internal/logger/logger.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/grpc/grpc_errors.h"
#include "sdk/transport/testsupport/capturing_logger.h"
#include "sdk/transport/testsupport/inbox.h"
#include "sdk/transport/testsupport/loss_reports.h"
#include "sdk/transport/testsupport/test_frames.h"
#include "sdk/transport/ws/ws_transport.h"
#include "testing/service/grpc_listener.h"
#include "testing/service/test_service.h"

namespace kandro::transport {
namespace {

using testutil::CapturingLogger;
using testutil::hello;
using testutil::Inbox;
using testutil::makeFrame;
using testutil::message;
frame::Frame auth(const std::string& token, const std::string& user = "alice") {
  return testutil::auth(token, user);
}

using concurrency::ManualClock;
using std::chrono::seconds;
using testing::ConnectionRecord;
using testing::GrpcListener;
using testing::TestService;

using Records = std::vector<ConnectionRecord>;

// A token source whose token a test can change between streams.
class MutableTokens final : public TokenSource {
 public:
  explicit MutableTokens(std::string t) : token_(std::move(t)) {}
  Result<std::string> Refresh() override { return ErrTokenRejected; }
  std::string Token() override {
    std::lock_guard lk(mu_);
    return token_;
  }
  void set(std::string t) {
    std::lock_guard lk(mu_);
    token_ = std::move(t);
  }

 private:
  std::mutex mu_;
  std::string token_;
};

class GrpcTransportTest : public ::testing::Test {
 protected:
  void TearDown() override { logger::SetGlobal(nullptr); }

  testing::ServiceOptions serviceOptions() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    return o;
  }

  Options options(const std::string& token = "tok-a") {
    Options o;
    o.Addr = service->addrFor("grpc");
    o.Token = token;
    o.Insecure = true;
    o.Timeout = seconds(10);
    o.OnSendFailed = [this](std::span<const uint8_t> bytes) {
      std::lock_guard lk(failedMu);
      failed.emplace_back(bytes.begin(), bytes.end());
      failedCv.notify_all();
    };
    return o;
  }

  std::unique_ptr<GRPCTransport> make(concurrency::Clock& clock = concurrency::Clock::system(),
                                      const std::string& token = "tok-a") {
    return std::make_unique<GRPCTransport>(options(token), clock);
  }

  GrpcListener& grpc() { return *dynamic_cast<GrpcListener*>(service->listener("grpc")); }

  bool waitService(const std::function<bool(const Records&)>& pred) {
    return service->core().waitUntil(pred, std::chrono::seconds(20));
  }

  // The service's record of the gRPC stream `n` (0 = first).
  ConnectionRecord grpcRecord(size_t n) {
    auto ids = grpc().sessionIds();
    for (const auto& r : service->core().snapshot()) {
      if (n < ids.size() && r.id == ids[n]) return r;
    }
    return {};
  }
  bool waitGrpcRecord(size_t n, const std::function<bool(const ConnectionRecord&)>& pred) {
    return waitService([&](const Records& rs) {
      auto ids = grpc().sessionIds();
      if (n >= ids.size()) return false;
      for (const auto& r : rs) {
        if (r.id == ids[n]) return pred(r);
      }
      return false;
    });
  }

  bool waitFailed(size_t n) {
    std::unique_lock lk(failedMu);
    return failedCv.wait_for(lk, seconds(20), [&] { return failed.size() >= n; });
  }

  // Connects, sends HELLO and AUTH and waits for the ROUTE.
  void handshake(GRPCTransport& t, Inbox& inbox, const std::string& token = "tok-a") {
    t.OnFrame([&inbox](frame::FramePtr f) { inbox.put(std::move(f)); });
    ASSERT_TRUE(t.Connect().ok());
    ASSERT_TRUE(t.SendFrame(hello()).ok());
    ASSERT_TRUE(t.SendFrame(auth(token)).ok());
    ASSERT_TRUE(inbox.waitCount(frame::FrameRoute, 1));
  }

  std::unique_ptr<TestService> service = std::make_unique<TestService>(serviceOptions());
  std::mutex failedMu;
  std::condition_variable failedCv;
  std::vector<std::vector<uint8_t>> failed;
};

// HELLO and AUTH pass the closed session gate; a message sent before them is
// held until the service's ROUTE and written after.
TEST_F(GrpcTransportTest, HandshakePassesGateAndHeldFrameFollowsRoute) {
  Inbox inbox;
  auto t = make();
  t->OnFrame([&](frame::FramePtr f) { inbox.put(std::move(f)); });
  EXPECT_FALSE(t->IsConnected());
  ASSERT_TRUE(t->Connect().ok());
  EXPECT_TRUE(t->Connect().ok());  // already connected: nothing new
  EXPECT_TRUE(t->IsConnected());
  EXPECT_EQ(t->ConnID(), 1u);

  ASSERT_TRUE(t->SendFrame(message("bob", "hi")).ok());
  ASSERT_TRUE(t->SendFrame(hello()).ok());
  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  ASSERT_TRUE(inbox.waitCount(frame::FrameRoute, 1));
  ASSERT_TRUE(waitGrpcRecord(0, [](const ConnectionRecord& r) { return r.frames.size() == 3; }));
  auto frames = grpcRecord(0).frames;
  EXPECT_EQ(frames[0].type, frame::FrameHello);
  EXPECT_EQ(frames[1].type, frame::FrameAuth);
  EXPECT_EQ(frames[2].type, frame::FrameData);
  EXPECT_EQ(grpc().sessionIds().size(), 1u);
  EXPECT_TRUE(t->Close().ok());
}

// The stream's metadata follows the options: a bootstrap connection never
// carries the token, a token travels as a bearer, and without either the
// stream opens bare.
TEST_F(GrpcTransportTest, StreamMetadataByCredentials) {
  struct Case {
    const char* name;
    std::string token;
    bool bootstrap;
    std::string authorization;  // "" = absent
    std::string bootstrapMark;  // "" = absent
  };
  const std::array<Case, 3> cases{{
      {"bootstrap wins over a token", "tok-a", true, "", "1"},
      {"token", "tok-a", false, "Bearer tok-a", ""},
      {"neither", "", false, "", ""},
  }};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Options o = options(c.token);
    o.Bootstrap = c.bootstrap;
    GRPCTransport t(o, concurrency::Clock::system());
    ASSERT_TRUE(t.Connect().ok());
    ASSERT_TRUE(waitService([&](const Records&) { return grpc().streamMetadata().size() > i; }));
    auto md = grpc().streamMetadata()[i];
    auto value = [&](const std::string& key) {
      auto it = md.find(key);
      return it == md.end() ? std::string() : it->second;
    };
    EXPECT_EQ(value("authorization"), c.authorization);
    EXPECT_EQ(value("x-kandro-bootstrap"), c.bootstrapMark);
    EXPECT_TRUE(t.Close().ok());
  }
}

// The token is read each time a stream starts: a stream made after a
// reconnect carries the token of that moment.
TEST_F(GrpcTransportTest, TokenIsReadForEveryStream) {
  ManualClock clock;
  auto tokens = std::make_shared<MutableTokens>("tok-a");
  Options o = options();
  o.Token.clear();
  o.Tokens = tokens;
  GRPCTransport t(o, clock);
  std::promise<void> reconnected;
  t.OnReconnect([&] { reconnected.set_value(); });
  ASSERT_TRUE(t.Connect().ok());
  tokens->set("tok-b");
  t.Interrupt();
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(1)));
  clock.advance(seconds(1));
  ASSERT_EQ(reconnected.get_future().wait_for(seconds(20)), std::future_status::ready);
  // The service opens its session just after it noted the metadata.
  ASSERT_TRUE(waitService([&](const Records&) { return grpc().sessionIds().size() == 2; }));
  auto md = grpc().streamMetadata();
  ASSERT_EQ(md.size(), 2u);
  EXPECT_EQ(md[0].find("authorization")->second, "Bearer tok-a");
  EXPECT_EQ(md[1].find("authorization")->second, "Bearer tok-b");
  EXPECT_EQ(t.ConnID(), 2u);
  EXPECT_TRUE(t.Close().ok());
}

// A gRPC client and a WebSocket client talk through the service both ways.
TEST_F(GrpcTransportTest, ExchangesMessagesWithWebSocketClient) {
  Inbox aliceInbox;
  auto alice = make();
  handshake(*alice, aliceInbox);

  Options wo;
  wo.Addr = service->wsAddr();
  wo.Insecure = true;
  Inbox bobInbox;
  WsTransport bob(wo, concurrency::Clock::system());
  bob.OnFrame([&](frame::FramePtr f) { bobInbox.put(std::move(f)); });
  ASSERT_TRUE(bob.Connect().ok());
  ASSERT_TRUE(bob.SendFrame(hello()).ok());
  ASSERT_TRUE(bob.SendFrame(auth("tok-b", "bob")).ok());
  ASSERT_TRUE(bobInbox.waitCount(frame::FrameRoute, 1));

  ASSERT_TRUE(alice->SendFrame(message("bob", "hello bob")).ok());
  ASSERT_TRUE(bobInbox.waitCount(frame::FrameData, 1));
  ASSERT_TRUE(bob.SendFrame(message("alice", "hello alice")).ok());
  // Alice also gets the service's echo of her own message (for her other
  // devices); bob's message is the one from bob.
  ASSERT_TRUE(aliceInbox.waitCount(frame::FrameData, 2));

  auto atBob = bobInbox.payloads(frame::FrameData)[0];
  std::string atAlice;
  for (const auto& p : aliceInbox.payloads(frame::FrameData)) {
    if (p.find(R"("from":"bob")") != std::string::npos) atAlice = p;
  }
  EXPECT_NE(atBob.find("hello bob"), std::string::npos);
  EXPECT_NE(atBob.find(R"("from":"alice")"), std::string::npos) << atBob;
  EXPECT_NE(atAlice.find("hello alice"), std::string::npos);
  EXPECT_NE(atAlice.find(R"("from":"bob")"), std::string::npos) << atAlice;
  EXPECT_TRUE(aliceInbox.waitCount(frame::FrameDeliveryReceipt, 1));  // the service's receipt
  EXPECT_TRUE(bob.Close().ok());
  EXPECT_TRUE(alice->Close().ok());
}

// A refused token ends the stream as Unauthenticated: the rejection reaches
// the installed handler, or else the frame handler as an error frame, once;
// then the transport waits out its first backoff.
TEST_F(GrpcTransportTest, RefusedTokenReachesTheRejectionPathOnce) {
  for (bool withHandler : {true, false}) {
    SCOPED_TRACE(withHandler ? "rejection handler" : "error frame");
    ManualClock clock;
    auto t = make(clock, "bad-token");
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> rejections;
    int codes = 0;
    if (withHandler) {
      t->OnStreamAuthRejected([&](const Error& e) {
        std::lock_guard lk(mu);
        rejections.push_back(e.message());
        if (const auto* st = errors::as<GrpcStatusError>(e)) codes += st->code;
        cv.notify_all();
      });
    }
    Inbox inbox;
    t->OnFrame([&](frame::FramePtr f) { inbox.put(std::move(f)); });
    ASSERT_TRUE(t->Connect().ok());

    // The failed stream's reconnect now waits its first second.
    ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(1)));
    const std::string expected = "rpc error: code = Unauthenticated desc = invalid access token";
    if (withHandler) {
      std::lock_guard lk(mu);
      ASSERT_EQ(rejections.size(), 1u);
      EXPECT_EQ(rejections[0], expected);
      EXPECT_EQ(codes, kGrpcUnauthenticated);
      EXPECT_EQ(inbox.count(frame::FrameError), 0u);
    } else {
      auto errorsSeen = inbox.payloads(frame::FrameError);
      ASSERT_EQ(errorsSeen.size(), 1u);
      EXPECT_EQ(errorsSeen[0], nlohmann::json({{"message", expected}}).dump());
    }
    EXPECT_FALSE(t->IsConnected());
    EXPECT_TRUE(t->Close().ok());
  }
}

// The service goes away: attempts come after 1, 2 and 4 s, and the one that
// finds the service back runs the reconnect handler on a new connection.
TEST_F(GrpcTransportTest, ServerRestartReconnectsAfterOneTwoFourSeconds) {
  auto log = std::make_shared<CapturingLogger>();
  logger::SetGlobal(log);
  ManualClock clock;
  Inbox inbox;
  auto t = make(clock);
  std::promise<void> reconnected;
  t->OnReconnect([&] { reconnected.set_value(); });
  testutil::LossReports lost;
  lost.watch(*t);
  handshake(*t, inbox);

  grpc().stop();
  // Reported before the first redial, the transport's clock (its heartbeat
  // too) not having moved.
  ASSERT_TRUE(lost.waitFor(1));
  EXPECT_FALSE(lost.connectedAtFirst());
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(1)));
  EXPECT_FALSE(t->IsConnected());
  clock.advance(seconds(1));
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(2)));  // 1 s attempt failed
  clock.advance(seconds(2));
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(4)));  // 2 s attempt failed
  grpc().start();
  clock.advance(seconds(4));
  ASSERT_EQ(reconnected.get_future().wait_for(seconds(20)), std::future_status::ready);
  EXPECT_EQ(t->ConnID(), 2u);
  EXPECT_TRUE(t->IsConnected());

  size_t failedAttempts = 0;
  for (const auto& l : log->snapshot()) {
    failedAttempts += l.rfind("gRPC reconnect attempt failed", 0) == 0;
  }
  EXPECT_EQ(failedAttempts, 2u);
  EXPECT_TRUE(log->waitFor("gRPC reconnect attempt failed backoff=2s"));
  EXPECT_TRUE(log->waitFor("gRPC reconnect attempt failed backoff=4s"));
  EXPECT_TRUE(log->waitFor("gRPC reconnected successfully"));
  // One loss, however many redials it took.
  EXPECT_EQ(lost.count(), 1);
  EXPECT_TRUE(t->Close().ok());
  EXPECT_EQ(lost.count(), 1);
}

// HELLO and AUTH queued for a stream that is replaced before they are written
// are dropped, never written on the new stream; the ones sent for the new
// stream go out.
TEST_F(GrpcTransportTest, HandshakeFramesOfAReplacedStreamAreDropped) {
  auto log = std::make_shared<CapturingLogger>();
  logger::SetGlobal(log);
  ManualClock clock;
  Inbox inbox;
  auto t = make(clock);
  std::promise<void> reconnected;
  t->OnReconnect([&] { reconnected.set_value(); });
  handshake(*t, inbox);

  grpc().cancelStream(grpc().sessionIds()[0]);
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(1)));  // reconnect waits
  ASSERT_TRUE(t->SendFrame(hello()).ok());  // for connection 1, which is gone
  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  // The handshake worker holds HELLO while it waits for a stream.
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + grpcStreamWait));
  clock.advance(seconds(1));
  ASSERT_EQ(reconnected.get_future().wait_for(seconds(20)), std::future_status::ready);
  ASSERT_EQ(t->ConnID(), 2u);
  ASSERT_TRUE(log->waitFor("gRPC send: dropping a handshake frame of a replaced connection"));

  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  ASSERT_TRUE(inbox.waitCount(frame::FrameRoute, 2));
  auto second = grpcRecord(1).frames;
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].type, frame::FrameAuth);
  size_t dropped = 0;
  for (const auto& l : log->snapshot()) {
    dropped += l == "gRPC send: dropping a handshake frame of a replaced connection";
  }
  EXPECT_EQ(dropped, 2u);
  EXPECT_TRUE(t->Close().ok());
}

// Without a ROUTE a held frame is dropped after 5 s and handed to the
// send-failure hook.
TEST_F(GrpcTransportTest, FrameWithoutRouteIsReportedAfterFiveSeconds) {
  service->core().setSendRoute(false);
  ManualClock clock;
  auto t = make(clock);
  ASSERT_TRUE(t->Connect().ok());
  frame::Frame data = message("bob", "held");
  ASSERT_TRUE(t->SendFrame(data).ok());
  ASSERT_TRUE(t->SendFrame(hello()).ok());
  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  ASSERT_TRUE(waitGrpcRecord(0, [](const ConnectionRecord& r) { return r.frames.size() == 2; }));

  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + grpcSessionWait));
  clock.advance(grpcSessionWait);
  ASSERT_TRUE(waitFailed(1));
  auto encoded = frame::EncodePooled(&data);
  EXPECT_EQ(failed[0], std::vector<uint8_t>(encoded->bytes().begin(), encoded->bytes().end()));
  EXPECT_EQ(grpcRecord(0).frames.size(), 2u);
  EXPECT_TRUE(t->Close().ok());
}

// A flood of media while the session is closed pushes out only the oldest
// media frame; the message and the low-priority frame queued beside it are
// written once ROUTE arrives.
TEST_F(GrpcTransportTest, MediaOverflowNeverEvictsMessages) {
  service->core().setSendRoute(false);
  ManualClock clock;
  auto t = make(clock);
  ASSERT_TRUE(t->Connect().ok());
  // The media worker takes the first frame and waits for the session.
  ASSERT_TRUE(t->SendFrameMedia(makeFrame(frame::FrameAudio, 0, "a", 1)).ok());
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + grpcSessionWait));
  for (uint32_t i = 2; i <= grpcMediaQueue + 2; ++i) {
    ASSERT_TRUE(t->SendFrameMedia(makeFrame(frame::FrameAudio, 0, "a", i)).ok());
  }
  ASSERT_TRUE(t->SendFrame(message("bob", "chat")).ok());
  ASSERT_TRUE(t->SendFrame(makeFrame(frame::FrameData, 16, "low", 1)).ok());

  service->core().setSendRoute(true);
  ASSERT_TRUE(t->SendFrame(auth("tok-a")).ok());
  const size_t expected = 1 /*auth*/ + 1 /*held media*/ + grpcMediaQueue + 2 /*chat, low*/;
  ASSERT_TRUE(
      waitGrpcRecord(0, [&](const ConnectionRecord& r) { return r.frames.size() == expected; }));

  std::vector<uint32_t> media;
  bool sawChat = false, sawLow = false;
  for (const auto& f : grpcRecord(0).frames) {
    if (f.type == frame::FrameAudio) media.push_back(f.streamId);
    sawChat |= f.payload.find("chat") != std::string::npos;
    sawLow |= f.payload == "low";
  }
  EXPECT_TRUE(sawChat);
  EXPECT_TRUE(sawLow);
  ASSERT_EQ(media.size(), grpcMediaQueue + 1);
  EXPECT_EQ(media[0], 1u);  // the held frame
  EXPECT_EQ(media[1], 3u);  // frame 2 was the oldest queued, and the one dropped
  EXPECT_EQ(media.back(), grpcMediaQueue + 2);
  EXPECT_TRUE(t->Close().ok());
}

// Every 10 s the transport queues an empty frame of type 10 with flags 0.
TEST_F(GrpcTransportTest, HeartbeatEveryTenSeconds) {
  ManualClock clock;
  Inbox inbox;
  auto t = make(clock);
  handshake(*t, inbox);
  for (int beat = 1; beat <= 2; ++beat) {
    SCOPED_TRACE(beat);
    ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + grpcHeartbeatPeriod));
    clock.advance(grpcHeartbeatPeriod);
    ASSERT_TRUE(waitGrpcRecord(0, [&](const ConnectionRecord& r) {
      return static_cast<int>(r.frames.size()) == 2 + beat;
    }));
    auto hb = grpcRecord(0).frames.back();
    EXPECT_EQ(hb.type, frame::FrameHeartbeat);
    EXPECT_EQ(hb.flags, 0);
    EXPECT_EQ(hb.streamId, 0u);
    EXPECT_TRUE(hb.payload.empty());
  }
  EXPECT_TRUE(t->Close().ok());
}

// A message that is not a frame is logged without its bytes and skipped; the
// stream stays and the next message is delivered.
TEST_F(GrpcTransportTest, BadMessageIsSkipped) {
  auto log = std::make_shared<CapturingLogger>();
  logger::SetGlobal(log);
  Inbox inbox;
  auto t = make();
  t->OnFrame([&](frame::FramePtr f) { inbox.put(std::move(f)); });
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(waitService([&](const Records&) { return grpc().sessionIds().size() == 1; }));
  uint64_t id = grpc().sessionIds()[0];
  grpc().sendRaw(id, {0x00, 0x03, 0x00, 0x00, 0x00});
  grpc().sendRaw(id, testing::encodeFrame(frame::FrameData, 4, 1, "secret-token"));
  ASSERT_TRUE(inbox.waitCount(frame::FrameData, 1));
  EXPECT_EQ(inbox.payloads(frame::FrameData)[0], "secret-token");
  EXPECT_EQ(t->ConnID(), 1u);
  EXPECT_TRUE(t->Close().ok());

  bool logged = false;
  for (const auto& line : log->snapshot()) {
    if (line.rfind("gRPC frame decode failed", 0) == 0) {
      logged = true;
      EXPECT_NE(line.find("len=5"), std::string::npos) << line;
    }
    EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
  }
  EXPECT_TRUE(logged);
}

// After Close every send fails with the closed error, nothing reconnects,
// and a second Close returns at once.
TEST_F(GrpcTransportTest, CloseEndsTheTransport) {
  Inbox inbox;
  auto t = make();
  handshake(*t, inbox);
  EXPECT_TRUE(t->Close().ok());
  EXPECT_TRUE(t->Close().ok());
  EXPECT_FALSE(t->IsConnected());
  EXPECT_TRUE(errors::is(t->SendFrame(makeFrame(frame::FrameData, 8, "x")), ErrGrpcClosed));
  EXPECT_TRUE(errors::is(t->SendFrame(hello()), ErrGrpcClosed));
  EXPECT_TRUE(errors::is(t->SendFrameMedia(makeFrame(frame::FrameAudio, 0, "a")), ErrGrpcClosed));
  EXPECT_FALSE(t->Connect().ok());
  ASSERT_TRUE(waitGrpcRecord(0, [](const ConnectionRecord& r) { return r.closed; }));
}

// Failures to connect: the self-signed certificate without the insecure
// switch, and a port where nothing listens.
TEST_F(GrpcTransportTest, ConnectFailures) {
  struct Case {
    const char* name;
    bool insecure;
    bool stopService;
  };
  const std::array<Case, 2> cases{
      {{"untrusted certificate", false, false}, {"refused port", true, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stopService) grpc().stop();
    Options o = options();
    o.Insecure = c.insecure;
    GRPCTransport t(o, concurrency::Clock::system());
    Status s = t.Connect();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message().rfind("gRPC Signal stream open failed: ", 0), 0u) << s.message();
    const auto* st = errors::as<GrpcStatusError>(s);
    ASSERT_NE(st, nullptr) << s.message();
    EXPECT_EQ(st->code, 14) << s.message();  // Unavailable
    EXPECT_FALSE(t.IsConnected());
    EXPECT_EQ(t.ConnID(), 0u);
  }
}

}  // namespace
}  // namespace kandro::transport
