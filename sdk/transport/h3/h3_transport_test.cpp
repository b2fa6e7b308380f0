// The HTTP/3 transport against the loopback service over real QUIC sockets.
#include "sdk/transport/h3/h3_transport.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "pkg/frame/frame_types.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/testsupport/capturing_logger.h"
#include "sdk/transport/testsupport/inbox.h"
#include "sdk/transport/testsupport/list_tokens.h"
#include "sdk/transport/testsupport/loss_reports.h"
#include "sdk/transport/testsupport/test_frames.h"
#include "sdk/transport/ws/ws_transport.h"
#include "testing/service/h3_listener.h"
#include "testing/service/test_service.h"

namespace kandro::transport {
namespace {

using testutil::hello;
using testutil::Inbox;
using testutil::makeFrame;
using testutil::message;
frame::Frame auth(const std::string& token) { return testutil::auth(token, token); }

using concurrency::Context;
using std::chrono::seconds;

class H3TransportTest : public ::testing::Test {
 protected:
  testing::ServiceOptions serviceOptions() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    return o;
  }

  Options options(const std::string& token = "tok-a") {
    Options o;
    o.Addr = service->addrFor("h3");
    o.Token = token;
    o.Insecure = true;
    return o;
  }

  Status waitConnected(HTTP3Transport& t) {
    auto [ctx, cancel] = Context::withTimeout(Context::background(), seconds(20));
    Status s = t.WaitConnected(ctx);
    cancel();
    return s;
  }

  testing::H3Listener& h3() { return *static_cast<testing::H3Listener*>(service->listener("h3")); }

  // Connects, signs in and waits for the ROUTE.
  std::unique_ptr<HTTP3Transport> signedIn(Inbox& in, Inbox& media) {
    auto t = std::make_unique<HTTP3Transport>(options(), concurrency::Clock::system());
    t->OnFrame(in.handler());
    t->OnMediaFrame(media.handler());
    EXPECT_TRUE(t->Connect().ok());
    EXPECT_TRUE(waitConnected(*t).ok());
    EXPECT_TRUE(t->SendFrame(hello()).ok());
    EXPECT_TRUE(t->SendFrame(auth("tok-a")).ok());
    EXPECT_TRUE(in.waitFor(frame::FrameRoute, R"("peerId":"alice")"));
    return t;
  }

  std::unique_ptr<testing::TestService> service =
      std::make_unique<testing::TestService>(serviceOptions());
};

TEST_F(H3TransportTest, CreationNeedsAddressAndToken) {
  struct Row {
    const char* name;
    std::string addr, token;
    bool tokens;
    const char* err;
  };
  const std::array<Row, 3> rows{{
      {"no address", "", "tok", false, "address required for http3 transport"},
      {"no token", "127.0.0.1:1", "", false, "token required for http3 transport"},
      {"no token with source", "127.0.0.1:1", "", true, "token required for http3 transport"},
  }};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Options o;
    o.Addr = r.addr;
    o.Token = r.token;
    if (r.tokens) o.Tokens = std::make_shared<StaticToken>("x");
    auto t = NewHTTP3Transport(o);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().message(), r.err);
  }
}

// Messages go both ways between the HTTP/3 client and a WebSocket client;
// media datagrams go out bound to the event stream and come back (the
// service echoes them) to the media handler.
TEST_F(H3TransportTest, ExchangesMessagesAndMediaDatagrams) {
  Inbox aliceIn, aliceMedia;
  auto alice = signedIn(aliceIn, aliceMedia);
  EXPECT_TRUE(alice->IsConnected());
  EXPECT_TRUE(alice->MediaDatagramsSupported());
  ASSERT_FALSE(alice->SessionID().empty());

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
  ASSERT_TRUE(bob.SendFrame(message("alice", "hi alice")).ok());
  ASSERT_TRUE(aliceIn.waitFor(frame::FrameData, "hi alice"));

  ASSERT_TRUE(alice->SendFrameMedia(makeFrame(frame::FrameAudio, 0, "opus-bytes", 7)).ok());
  ASSERT_TRUE(aliceMedia.waitFor(frame::FrameAudio, "opus-bytes"));
  EXPECT_GE(h3().datagramsReceived(), 1u);

  // A frame whose payload outgrows a datagram is refused as too large.
  Status big = alice->SendFrameMedia(makeFrame(frame::FrameVideo, 0, std::string(4000, 'v')));
  EXPECT_TRUE(errors::is(big, ErrMediaTooLarge)) << big.message();
  EXPECT_EQ(big.message().rfind("h3 datagram send failed: ", 0), 0u) << big.message();

  for (const auto& r : h3().requests()) {
    if (r.method == "POST" && r.type != frame::FrameHeartbeat) {
      EXPECT_EQ(r.sessionId, alice->SessionID());
    }
  }
  EXPECT_TRUE(bob.Close().ok());
  EXPECT_TRUE(alice->Close().ok());
  EXPECT_FALSE(alice->IsConnected());
  const std::string closed = "HTTP/3 transport closed";
  EXPECT_EQ(alice->SendFrame(hello()).message(), closed);
  EXPECT_EQ(alice->SendFrameApart(hello()).message(), closed);
  EXPECT_EQ(alice->SendFrameMedia(makeFrame(frame::FrameAudio, 0, "a")).message(), closed);
}

// Without the service's consent to datagrams (settings that leave it out, or
// no settings within the wait) the stream opens but media cannot be sent.
TEST_F(H3TransportTest, MediaFailsWhenServiceDisablesDatagrams) {
  h3().setDatagrams(false);
  Inbox in, media;
  auto t = signedIn(in, media);
  EXPECT_FALSE(t->MediaDatagramsSupported());
  Status st = t->SendFrameMedia(makeFrame(frame::FrameAudio, 0, "a"));
  EXPECT_EQ(st.message(),
            "HTTP/3 media datagrams not available on this connection (see "
            "MediaDatagramsSupported)");
  // Chat still flows through the POSTs and the event stream.
  ASSERT_TRUE(t->SendFrame(message("alice", "to myself")).ok());
  EXPECT_TRUE(in.waitFor(frame::FrameData, "to myself"));
}

TEST_F(H3TransportTest, MediaFailsBeforeTheFirstStream) {
  HTTP3Transport t(options(), concurrency::Clock::system());
  EXPECT_FALSE(t.MediaDatagramsSupported());
  EXPECT_EQ(t.SendFrameMedia(makeFrame(frame::FrameAudio, 0, "a")).message(),
            "HTTP/3 media datagrams not available on this connection (see "
            "MediaDatagramsSupported)");
}

// Eight requests apart that cannot finish (the address swallows every
// packet) are all under way; the ninth is refused, not queued.
TEST_F(H3TransportTest, NinthRequestApartIsRefused) {
  boost::asio::io_context io;
  boost::asio::ip::udp::socket silent(io);
  silent.open(boost::asio::ip::udp::v4());
  silent.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
  Options o = options();
  o.Addr = "127.0.0.1:" + std::to_string(silent.local_endpoint().port());
  HTTP3Transport t(o, concurrency::Clock::system());
  const frame::Frame feedback = makeFrame(frame::FrameMediaFeedback, 0, "{}");
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(t.SendFrameApart(feedback).ok()) << i;
  EXPECT_EQ(t.SendFrameApart(feedback).message(), "HTTP/3: too many urgent requests under way");
  EXPECT_EQ(t.SendFrameApart(feedback).message(), "HTTP/3: too many urgent requests under way");
  EXPECT_TRUE(t.Close().ok());
}

// The pooled POST connection outlives the service's first grant of 100
// request streams.
TEST_F(H3TransportTest, PooledConnectionCarriesMoreThanItsFirstStreamGrant) {
  Inbox in, media;
  auto t = signedIn(in, media);
  for (int i = 0; i < 150; ++i)
    ASSERT_TRUE(t->SendFrame(message("alice", "n" + std::to_string(i))).ok());
  EXPECT_TRUE(in.waitFor(frame::FrameData, "n149"));
}

TEST_F(H3TransportTest, FrameSentApartReachesTheService) {
  Inbox in, media;
  auto t = signedIn(in, media);
  ASSERT_TRUE(t->SendFrameApart(message("alice", "urgent")).ok());
  EXPECT_TRUE(in.waitFor(frame::FrameData, "urgent"));
}

// A refused token stops the stream loop; WaitConnected reports the rejection.
TEST_F(H3TransportTest, UnauthorizedStreamStopsWithStaticToken) {
  testutil::ScopedCapture capture;
  HTTP3Transport t(options("bad"), concurrency::Clock::system());
  ASSERT_TRUE(t.Connect().ok());
  Status st = waitConnected(t);
  EXPECT_TRUE(errors::is(st, ErrTokenRejected)) << st.message();
  EXPECT_EQ(capture.log->linesStartingWith("h3 stream token rejected, stopping reconnects").size(),
            1u);
}

// Streams that end one after another are followed by waits of 1, 2 and 4 s:
// a stream that was open does not shorten the next wait.
TEST_F(H3TransportTest, EndedStreamsBackOffWithoutReset) {
  concurrency::ManualClock clock;
  HTTP3Transport t(options(), clock);
  std::mutex mu;
  std::condition_variable cv;
  int reopened = 0;
  t.OnReconnect([&] {
    std::lock_guard lk(mu);
    ++reopened;
    cv.notify_all();
  });
  ASSERT_TRUE(t.Connect().ok());
  ASSERT_TRUE(waitConnected(t).ok());
  int expected = 0;
  for (auto delay : {seconds(1), seconds(2), seconds(4)}) {
    SCOPED_TRACE(delay.count());
    h3().endStreams();
    ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + delay));
    clock.advance(delay);
    std::unique_lock lk(mu);
    ++expected;
    ASSERT_TRUE(cv.wait_for(lk, seconds(20), [&] { return reopened == expected; }));
  }
  EXPECT_TRUE(t.Close().ok());
}

// The token is refreshed once in the life of the stream loop: a 401 after
// streams that opened on the refreshed token ends the loop.
TEST_F(H3TransportTest, SecondUnauthorizedAfterARefreshStopsTheLoop) {
  testutil::ScopedCapture capture;
  concurrency::ManualClock clock;
  auto tokens =
      std::make_shared<testutil::ListTokens>(std::vector<std::string>{"expired", "tok-a", "tok-a"});
  Options o = options();
  o.Tokens = tokens;
  HTTP3Transport t(o, clock);
  std::promise<void> rejected;
  t.OnAuthRejected([&] { rejected.set_value(); });
  ASSERT_TRUE(t.Connect().ok());
  ASSERT_TRUE(waitConnected(t).ok());  // the refreshed token opened the stream
  EXPECT_EQ(tokens->refreshes, 1);

  h3().setStreamStatus(401);
  h3().endStreams();
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(1)));
  clock.advance(seconds(1));
  ASSERT_EQ(rejected.get_future().wait_for(seconds(20)), std::future_status::ready);
  EXPECT_EQ(tokens->refreshes, 1);
  EXPECT_EQ(capture.log->linesStartingWith("h3 stream token rejected, stopping reconnects").size(),
            1u);
  EXPECT_TRUE(t.Close().ok());
}

// Interrupt closes the stream connection with "interrupted"; the loop dials
// again and the reconnect callback runs.
// The service going away ends the stream's connection: the loss is reported
// before the transport's clock (its heartbeat and its redial waits) has
// moved, and once.
TEST_F(H3TransportTest, AServiceThatGoesAwayIsReportedLostBeforeTheRedial) {
  concurrency::ManualClock clock;
  HTTP3Transport t(options(), clock);
  testutil::LossReports lost;
  lost.watch(t);
  ASSERT_TRUE(t.Connect().ok());
  ASSERT_TRUE(waitConnected(t).ok());
  EXPECT_EQ(lost.count(), 0);

  service.reset();
  ASSERT_TRUE(lost.waitFor(1));
  EXPECT_FALSE(lost.connectedAtFirst());
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(1)));
  EXPECT_TRUE(t.Close().ok());
  EXPECT_EQ(lost.count(), 1);
}

// A transport that closes tells the service that its client is leaving, in
// every close of its stream connection: the service ends the session then,
// instead of keeping it for a resume that never comes.
TEST_F(H3TransportTest, ClosingTellsTheServiceTheClientIsLeaving) {
  for (int round = 0; round < 3; ++round) {
    Inbox in, media;
    auto t = signedIn(in, media);
    ASSERT_TRUE(t->Close().ok());
  }
  EXPECT_TRUE(service->core().waitUntil(
      [](const std::vector<testing::ConnectionRecord>& records) {
        for (const auto& r : records) {
          if (!r.closed) return false;
        }
        return records.size() == 3;
      },
      seconds(20)));
  // Its stream connections and the connections of its frame posts.
  const std::vector<std::string> reasons = h3().peerCloseReasons();
  ASSERT_GE(reasons.size(), 3u);
  for (const auto& r : reasons) EXPECT_NE(r.find("client shutting down"), std::string::npos) << r;
}

TEST_F(H3TransportTest, InterruptReconnects) {
  Inbox in, media;
  auto t = signedIn(in, media);
  std::promise<void> again;
  t->OnReconnect([&] { again.set_value(); });
  t->Kick();  // pre-loads the kick so that the reconnect wait is cut short
  t->Interrupt();
  ASSERT_EQ(again.get_future().wait_for(seconds(20)), std::future_status::ready);
  bool sawReason = false;
  for (const auto& r : h3().peerCloseReasons()) {
    if (r.find("interrupted") != std::string::npos) sawReason = true;
  }
  EXPECT_TRUE(sawReason);
}

// With the tracer on, the stream connection's close is logged with its cause.
TEST_F(H3TransportTest, TracerLogsTheCloseOfAStreamConnection) {
  setenv("KANDRO_QUIC_DEBUG_TRACER", "1", 1);
  testutil::ScopedCapture capture;
  {
    Inbox in, media;
    auto t = signedIn(in, media);
    unsetenv("KANDRO_QUIC_DEBUG_TRACER");
    std::promise<void> again;
    t->OnReconnect([&] { again.set_value(); });
    t->Kick();
    t->Interrupt();
    ASSERT_EQ(again.get_future().wait_for(seconds(20)), std::future_status::ready);
  }
  unsetenv("KANDRO_QUIC_DEBUG_TRACER");
  auto closed = capture.log->linesStartingWith("quic client: connection closed");
  ASSERT_FALSE(closed.empty());
  EXPECT_NE(closed[0].find("label=" + service->addrFor("h3")), std::string::npos) << closed[0];
  EXPECT_NE(closed[0].find("err=application error"), std::string::npos) << closed[0];
}

TEST(H3Tracer, SwitchedOnByTheEnvironment) {
  struct Row {
    const char* name;
    const char* value;  // nullptr: unset
    bool on;
  };
  const std::array<Row, 3> rows{
      {{"unset", nullptr, false}, {"empty", "", false}, {"zero", "0", true}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.value == nullptr) {
      unsetenv("KANDRO_QUIC_DEBUG_TRACER");
    } else {
      setenv("KANDRO_QUIC_DEBUG_TRACER", r.value, 1);
    }
    testutil::ScopedCapture capture;
    Options o;
    o.Addr = "127.0.0.1:1";
    o.Token = "t";
    { HTTP3Transport t(o, concurrency::Clock::system()); }
    EXPECT_EQ(capture.log->linesStartingWith("quic client: debug tracer enabled").size(),
              r.on ? 1u : 0u);
  }
  unsetenv("KANDRO_QUIC_DEBUG_TRACER");
}

}  // namespace
}  // namespace kandro::transport
