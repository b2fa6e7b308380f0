// The HTTP/2 transport against the loopback service over real TLS sockets.
#include "sdk/transport/h2/h2_transport.h"

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "internal/json/base64.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/eventstream/sse_parser.h"
#include "sdk/transport/testsupport/inbox.h"
#include "sdk/transport/testsupport/list_tokens.h"
#include "sdk/transport/testsupport/loss_reports.h"
#include "sdk/transport/testsupport/service_loss_checks.h"
#include "sdk/transport/testsupport/test_frames.h"
#include "sdk/transport/ws/ws_transport.h"
#include "testing/service/h2_listener.h"
#include "testing/service/test_service.h"

namespace kandro::transport {
namespace {

using testutil::hello;
using testutil::Inbox;
using testutil::ListTokens;
using testutil::makeFrame;
using testutil::message;
frame::Frame auth(const std::string& token) { return testutil::auth(token, token); }

using concurrency::Context;
using concurrency::ManualClock;
using std::chrono::seconds;
using testing::H2PostRecord;
using testing::H2StreamRequest;
using Streams = std::vector<H2StreamRequest>;
using Posts = std::vector<H2PostRecord>;

class H2TransportTest : public ::testing::Test {
 protected:
  testing::ServiceOptions serviceOptions() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    return o;
  }

  Options options(const std::string& token = "tok-a") {
    Options o;
    o.Addr = service->addrFor("h2");
    o.Token = token;
    o.Insecure = true;
    o.Timeout = seconds(5);
    o.OnSendFailed = [this](std::span<const uint8_t> bytes) {
      std::lock_guard lk(failedMu);
      failed.emplace_back(bytes.begin(), bytes.end());
      failedCv.notify_all();
    };
    return o;
  }

  std::unique_ptr<HTTP2Transport> make(Options o,
                                       concurrency::Clock& clock = concurrency::Clock::system()) {
    return std::make_unique<HTTP2Transport>(std::move(o), clock);
  }

  Status waitConnected(HTTP2Transport& t) {
    auto [ctx, cancel] = Context::withTimeout(Context::background(), seconds(20));
    Status s = t.WaitConnected(ctx);
    cancel();
    return s;
  }

  testing::H2Listener& h2() { return *static_cast<testing::H2Listener*>(service->listener("h2")); }

  bool waitH2(const std::function<bool(const Streams&, const Posts&)>& pred) {
    return h2().waitUntil(pred);
  }

  bool waitFailed(size_t n) {
    std::unique_lock lk(failedMu);
    return failedCv.wait_for(lk, seconds(20), [&] { return failed.size() >= n; });
  }

  std::unique_ptr<testing::TestService> service =
      std::make_unique<testing::TestService>(serviceOptions());
  std::mutex failedMu;
  std::condition_variable failedCv;
  std::vector<std::vector<uint8_t>> failed;
};

TEST_F(H2TransportTest, CreationNeedsAddressAndToken) {
  struct Row {
    const char* name;
    std::string addr, token;
    bool tokens;
    const char* err;
  };
  const std::array<Row, 3> rows{{
      {"no address", "", "tok", false, "address required for http2 transport"},
      {"no token", "127.0.0.1:1", "", false, "token required for http2 transport"},
      {"no token with source", "127.0.0.1:1", "", true, "token required for http2 transport"},
  }};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Options o;
    o.Addr = r.addr;
    o.Token = r.token;
    if (r.tokens) o.Tokens = std::make_shared<StaticToken>("x");
    auto t = NewHTTP2Transport(o);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().message(), r.err);
  }
}

// HELLO and AUTH answers arrive through the POST responses; a message goes
// from the HTTP/2 client to a WebSocket client and back down the event stream.
TEST_F(H2TransportTest, ExchangesMessagesWithWebSocketClient) {
  Options o = options();
  o.AppState = [] { return std::string("foreground"); };
  o.Features = [] { return std::string("messaging,rooms"); };
  Inbox aliceIn;
  auto alice = make(o);
  alice->OnFrame(aliceIn.handler());
  EXPECT_FALSE(alice->IsConnected());
  ASSERT_TRUE(alice->Connect().ok());
  ASSERT_TRUE(waitConnected(*alice).ok());
  EXPECT_TRUE(alice->IsConnected());
  ASSERT_FALSE(alice->SessionID().empty());
  ASSERT_TRUE(alice->SendFrame(hello()).ok());
  ASSERT_TRUE(alice->SendFrame(auth("tok-a")).ok());
  ASSERT_TRUE(aliceIn.waitFor(frame::FrameRoute, R"("peerId":"alice")"));

  Options wo;
  wo.Addr = service->wsAddr();
  wo.Insecure = true;
  Inbox bobIn;
  WsTransport bob(wo, concurrency::Clock::system());
  bob.OnFrame(bobIn.handler());
  ASSERT_TRUE(bob.Connect().ok());
  ASSERT_TRUE(bob.SendFrame(hello()).ok());
  ASSERT_TRUE(bob.SendFrame(auth("tok-b")).ok());
  ASSERT_TRUE(bobIn.waitFor(frame::FrameRoute));

  ASSERT_TRUE(alice->SendFrame(message("bob", "hi bob")).ok());
  auto atBob = bobIn.waitFor(frame::FrameData, "hi bob");
  ASSERT_TRUE(atBob);
  EXPECT_NE(atBob->find(R"("from":"alice")"), std::string::npos) << *atBob;
  ASSERT_TRUE(aliceIn.waitFor(frame::FrameDeliveryReceipt));  // the service's answer, streamed

  ASSERT_TRUE(bob.SendFrame(message("alice", "hi alice")).ok());
  auto atAlice = aliceIn.waitFor(frame::FrameData, "hi alice");
  ASSERT_TRUE(atAlice);
  EXPECT_NE(atAlice->find(R"("from":"bob")"), std::string::npos) << *atAlice;

  auto streams = h2().streamRequests();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].token, "tok-a");
  EXPECT_EQ(streams[0].appState, "foreground");
  EXPECT_EQ(streams[0].features, "messaging,rooms");
  EXPECT_EQ(alice->SessionID(), streams[0].sessionId);
  for (const auto& p : h2().posts()) {
    if (p.type == frame::FrameHeartbeat) continue;
    EXPECT_EQ(p.sessionId, alice->SessionID());
    EXPECT_EQ(p.token, "tok-a");
    EXPECT_EQ(p.contentType, "application/octet-stream");
  }
  EXPECT_TRUE(bob.Close().ok());
  EXPECT_TRUE(alice->Close().ok());
  EXPECT_FALSE(alice->IsConnected());
}

// A 401 on the stream is retried once with a refreshed token; a second 401 or
// a refresh that fails stops the transport with ErrTokenRejected.
TEST_F(H2TransportTest, UnauthorizedStreamRefreshesOnce) {
  struct Row {
    const char* name;
    std::vector<std::string> tokens;  // first is current, the rest come by refresh
    bool staticSource;
    std::vector<std::string> streamTokens;
    bool connects;
  };
  const std::array<Row, 3> rows{{
      {"second 401 stops", {"bad-1", "bad-2", "tok-a"}, false, {"bad-1", "bad-2"}, false},
      {"refresh fixes it", {"bad-1", "tok-a"}, false, {"bad-1", "tok-a"}, true},
      {"static token stops at once", {"bad-1"}, true, {"bad-1"}, false},
  }};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    service = std::make_unique<testing::TestService>(serviceOptions());
    auto tokens = std::make_shared<ListTokens>(r.tokens);
    Options o = options(r.tokens[0]);
    if (!r.staticSource) o.Tokens = tokens;
    auto t = make(o);
    std::promise<void> rejected;
    t->OnAuthRejected([&] { rejected.set_value(); });
    ASSERT_TRUE(t->Connect().ok());
    Status s = waitConnected(*t);
    if (r.connects) {
      EXPECT_TRUE(s.ok()) << s.message();
    } else {
      EXPECT_TRUE(errors::is(s, ErrTokenRejected)) << s.message();
      EXPECT_EQ(s.message(), "server rejected the access token");
      ASSERT_EQ(rejected.get_future().wait_for(seconds(20)), std::future_status::ready);
    }
    std::vector<std::string> seen;
    for (const auto& req : h2().streamRequests()) seen.push_back(req.token);
    EXPECT_EQ(seen, r.streamTokens);
    EXPECT_EQ(tokens->refreshes.load(), r.staticSource ? 0 : 1);
    EXPECT_TRUE(t->Close().ok());
  }
}

// The resume token of the stream response is sent with every later stream
// request; the reconnect handler runs when a new stream opens.
TEST_F(H2TransportTest, ResumeTokenIsResentOnNewStream) {
  ManualClock clock;
  Options o = options();
  o.ResumeToken = "from-earlier-session";
  auto t = make(o, clock);
  std::mutex mu;
  std::condition_variable cv;
  int reconnects = 0;
  t->OnReconnect([&] {
    std::lock_guard lk(mu);
    ++reconnects;
    cv.notify_all();
  });
  auto waitReconnects = [&](int n) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, seconds(20), [&] { return reconnects == n; });
  };
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(waitConnected(*t).ok());
  auto first = h2().streamRequests();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].resumeToken, "from-earlier-session");
  const std::string token = t->ResumeToken();
  ASSERT_FALSE(token.empty());
  EXPECT_NE(token, "from-earlier-session");
  const std::string session = t->SessionID();

  // Lost once by the client's own interrupt and once by the service.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      t->Interrupt();
    } else {
      h2().endStreams();
    }
    ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(1)));
    clock.advance(seconds(1));
    ASSERT_TRUE(waitH2([&](const Streams& s, const Posts&) {
      return s.size() == static_cast<size_t>(round + 1);
    }));
    auto again = h2().streamRequests().back();
    EXPECT_EQ(again.resumeToken, token);
    EXPECT_EQ(again.sessionId, session);  // the service resumed the session
    EXPECT_TRUE(waitReconnects(round));
  }
  EXPECT_EQ(t->ResumeToken(), token);
  EXPECT_TRUE(t->Close().ok());
}

// A heartbeat goes out every 10 s from creation on, before Connect without a
// session id and afterwards with it.
TEST_F(H2TransportTest, HeartbeatsArePosted) {
  ManualClock clock;
  auto t = make(options(), clock);
  auto heartbeats = [](const Posts& p) {
    std::vector<H2PostRecord> out;
    for (const auto& r : p) {
      if (r.type == frame::FrameHeartbeat) out.push_back(r);
    }
    return out;
  };
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(10)));
  clock.advance(seconds(10));
  ASSERT_TRUE(waitH2([&](const Streams&, const Posts& p) { return heartbeats(p).size() == 1; }));
  auto hb = heartbeats(h2().posts())[0];
  EXPECT_EQ(hb.sessionId, "");
  EXPECT_EQ(hb.status, 200);
  ASSERT_EQ(hb.body.size(), 12u);
  EXPECT_EQ(hb.body[2], 1);  // high priority

  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(waitConnected(*t).ok());
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(10)));
  clock.advance(seconds(10));
  ASSERT_TRUE(waitH2([&](const Streams&, const Posts& p) { return heartbeats(p).size() == 2; }));
  EXPECT_EQ(heartbeats(h2().posts())[1].sessionId, t->SessionID());
  EXPECT_TRUE(t->Close().ok());
}

// An AUTH answer without a ROUTE is stood in for by a ROUTE "{}", and the
// service's own ROUTE follows on the event stream; the service's refusal
// stays an error frame.
TEST_F(H2TransportTest, AuthAnswerWithoutRouteGetsASyntheticRoute) {
  auto serverHello = frame::EncodePooled(makeFrame(frame::FrameHello, 1, R"({"version":1})"));
  struct Row {
    const char* name;
    std::string authToken;
    std::optional<std::vector<uint8_t>> answer;
    bool refused;
  };
  const std::array<Row, 3> rows{{
      {"empty answer", "tok-a", std::vector<uint8_t>{}, false},
      {"HELLO answer", "tok-a",
       std::vector<uint8_t>(serverHello->bytes().begin(), serverHello->bytes().end()), false},
      {"service refuses", "wrong-token", std::nullopt, true},
  }};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    h2().setAuthAnswer(r.answer);
    Inbox in;
    auto t = make(options());
    t->OnFrame(in.handler());
    ASSERT_TRUE(t->Connect().ok());
    ASSERT_TRUE(waitConnected(*t).ok());
    ASSERT_TRUE(t->SendFrame(hello()).ok());
    ASSERT_TRUE(t->SendFrame(auth(r.authToken)).ok());
    if (r.refused) {
      auto err = in.waitFor(frame::FrameError, R"("original_type":9)");
      ASSERT_TRUE(err);
      EXPECT_NE(err->find("authentication failed"), std::string::npos) << *err;
      EXPECT_FALSE(in.has(frame::FrameRoute));
    } else {
      EXPECT_EQ(in.waitFor(frame::FrameRoute, "{}"), "{}");
      EXPECT_TRUE(in.waitFor(frame::FrameRoute, R"("peerId":"alice")"));
      EXPECT_FALSE(in.has(frame::FrameError));
    }
    EXPECT_TRUE(t->Close().ok());
  }
}

TEST_F(H2TransportTest, FailedPostReachesTheHook) {
  auto t = make(options());
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(waitConnected(*t).ok());
  h2().setPostStatus(503);
  frame::Frame m = message("bob", "lost");
  ASSERT_TRUE(t->SendFrame(m).ok());
  ASSERT_TRUE(waitFailed(1));
  auto encoded = frame::EncodePooled(m);
  EXPECT_EQ(failed[0], std::vector<uint8_t>(encoded->bytes().begin(), encoded->bytes().end()));
  EXPECT_TRUE(t->Close().ok());
}

// Failed stream attempts wait 1, 2, 4 s; a kick starts the next attempt at
// once, and the wait after it is back at 1 s.
TEST_F(H2TransportTest, StreamBackoffAndKick) {
  ManualClock clock;
  h2().setStreamStatus(503);
  auto t = make(options(), clock);
  ASSERT_TRUE(t->Connect().ok());
  size_t attempts = 1;
  auto waitAttempts = [&](size_t n) {
    return waitH2([&](const Streams& s, const Posts&) { return s.size() == n; });
  };
  ASSERT_TRUE(waitAttempts(attempts));
  for (auto delay : {seconds(1), seconds(2), seconds(4)}) {
    SCOPED_TRACE(delay.count());
    ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + delay));
    clock.advance(delay);
    ASSERT_TRUE(waitAttempts(++attempts));
  }
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(8)));
  clock.advance(seconds(1));  // kicks are accepted a second apart
  t->Kick();
  ASSERT_TRUE(waitAttempts(++attempts));
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(1)));

  h2().setStreamStatus(0);
  clock.advance(seconds(1));
  ASSERT_TRUE(waitConnected(*t).ok());
  EXPECT_TRUE(t->IsConnected());
  EXPECT_TRUE(t->Close().ok());
}

// Bad events on the stream are skipped; an over-long line ends the stream,
// which is then reopened after 1 s.
TEST_F(H2TransportTest, BadEventsAreSkippedAndLongLineReconnects) {
  ManualClock clock;
  Inbox in;
  auto t = make(options(), clock);
  t->OnFrame(in.handler());
  std::promise<void> reconnected;
  t->OnReconnect([&] { reconnected.set_value(); });
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(waitConnected(*t).ok());
  const std::string session = t->SessionID();
  auto good =
      kandro::json::base64Encode(testing::encodeFrame(frame::FrameData, 4, 1, "after bad ones"));
  h2().sendRawEvent(session, "event: frame\ndata: !!!!\n\n");
  h2().sendRawEvent(session, "event: frame\ndata: AAAA\n\n");
  h2().sendRawEvent(session, "event: frame\r\ndata: " + good.substr(0, 10) +
                                 "\r\ndata: " + good.substr(10) + "\r\n\r\n");
  ASSERT_TRUE(in.waitFor(frame::FrameData, "after bad ones"));
  EXPECT_TRUE(t->IsConnected());

  h2().sendRawEvent(session, "data: " + std::string(kMaxSSELine, 'A') + "\n\n");
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(1)));
  EXPECT_FALSE(t->IsConnected());
  clock.advance(seconds(1));
  ASSERT_EQ(reconnected.get_future().wait_for(seconds(20)), std::future_status::ready);
  EXPECT_EQ(h2().streamRequests().size(), 2u);
  EXPECT_TRUE(t->Close().ok());
}

// The service going away ends the event stream: the loss is reported at once,
// before the transport's clock (its heartbeat and its redial waits) has
// moved, and once however many redials fail after it.
TEST_F(H2TransportTest, AServiceThatGoesAwayIsReportedLostOnceBeforeTheRedials) {
  ManualClock clock;
  auto t = make(options(), clock);
  testutil::LossReports lost;
  lost.watch(*t);
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(waitConnected(*t).ok());
  EXPECT_EQ(lost.count(), 0);

  service.reset();
  ASSERT_NO_FATAL_FAILURE(testutil::expectLostOnceWhileRedialsFail(lost, *t, clock));
}

TEST_F(H2TransportTest, CloseEndsEverything) {
  auto t = make(options());
  ASSERT_TRUE(t->Connect().ok());
  ASSERT_TRUE(waitConnected(*t).ok());
  EXPECT_TRUE(t->Close().ok());
  EXPECT_TRUE(t->Close().ok());
  EXPECT_FALSE(t->IsConnected());
  EXPECT_EQ(t->SendFrame(hello()).message(), "HTTP/2 transport closed");
  EXPECT_EQ(t->SendFrameMedia(makeFrame(frame::FrameAudio, 0, "a")).message(),
            "HTTP/2 transport closed");
}

}  // namespace
}  // namespace kandro::transport
