// The client against the loopback service over the WebSocket transport.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <nlohmann/json.hpp>

#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/keys/keys_store.h"
#include "testing/service/h2_listener.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;
using testing::ConnectionRecord;
using Records = std::vector<ConnectionRecord>;

class ClientConnectTest : public ::testing::Test {
 protected:
  ClientConnectTest() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}};
    o.features = {"groups", "block_list"};
    service = std::make_unique<testing::TestService>(o);
  }

  std::shared_ptr<Client> make(std::vector<Option> extra = {}) {
    std::vector<Option> opts = {WithServerAddr(service->wsAddr()), WithInsecure(),
                                WithToken("tok-a"),
                                WithLogger(std::make_shared<logger::SilentLogger>())};
    opts.insert(opts.end(), extra.begin(), extra.end());
    auto c = NewClient(opts);
    EXPECT_TRUE(c.ok()) << c.error().message();
    return c.ok() ? *c : nullptr;
  }

  bool waitService(const std::function<bool(const Records&)>& pred) {
    return service->core().waitUntil(pred, std::chrono::seconds(20));
  }

  std::unique_ptr<testing::TestService> service;
};

TEST_F(ClientConnectTest, HandshakeIsByteExactAndRouteOpensTheSession) {
  auto c = make();
  std::promise<void> connected;
  c->hooks().onConnect.set([&] { connected.set_value(); });
  ASSERT_TRUE(c->Connect().ok());
  ASSERT_EQ(connected.get_future().wait_for(seconds(20)), std::future_status::ready);

  auto rec = service->core().snapshot().at(0);
  ASSERT_GE(rec.frames.size(), 2u);
  EXPECT_EQ(rec.frames[0].type, frame::FrameHello);
  EXPECT_EQ(rec.frames[0].flags, 1);
  EXPECT_EQ(rec.frames[0].payload,
            R"({"app_state":"foreground","features":["messaging","rooms","presence",)"
            R"("keyframe_request","media_feedback"],"version":1})");
  EXPECT_EQ(rec.frames[1].type, frame::FrameAuth);
  EXPECT_EQ(rec.frames[1].payload,
            R"({"app_state":"foreground","token":"tok-a","user_id":"tok-a"})");
  EXPECT_EQ(c->session().SelfID(), "alice");
  EXPECT_EQ(c->session().ResumeToken(), rec.resumeToken);
  EXPECT_EQ(c->session().ActiveTransportMode(), "ws");
  EXPECT_TRUE(c->session().server().groups());
  EXPECT_TRUE(c->session().server().blockList());
  EXPECT_FALSE(c->session().server().e2ee());
  EXPECT_TRUE(c->Close().ok());
  EXPECT_TRUE(c->Close().ok());
}

TEST_F(ClientConnectTest, ResumeTokenAndGroupsShapeTheNextHandshake) {
  auto c = make({WithGroups(), [](Options& o) { o.ResumeToken = "r-1"; }});
  ASSERT_TRUE(c->Connect().ok());
  auto rec = service->core().snapshot().at(0);
  EXPECT_EQ(rec.frames[0].payload,
            R"({"app_state":"foreground","features":["messaging","rooms","presence",)"
            R"("keyframe_request","media_feedback","groups"],"resume_token":"r-1","version":1})");
  EXPECT_EQ(rec.frames[1].payload,
            R"({"app_state":"foreground","resume_token":"r-1","token":"tok-a","user_id":"tok-a"})");
  EXPECT_TRUE(c->Close().ok());
}

// With a key manager the client announces end-to-end encryption, in HELLO
// and in the feature list the event-stream transports send as a header.
TEST_F(ClientConnectTest, EncryptionIsAnnouncedInHelloAndTheTransportsFeatures) {
  struct Case {
    const char* name;
    bool groups;
    std::string hello, header;
  };
  const std::array cases{
      Case{"encryption", false,
           R"(["messaging","rooms","presence","keyframe_request","media_feedback","e2ee",)"
           R"("e2ee_call"])",
           "keyframe_request,media_feedback,e2ee,e2ee_call"},
      Case{"encryption and groups", true,
           R"(["messaging","rooms","presence","keyframe_request","media_feedback","groups",)"
           R"("e2ee","e2ee_call","e2ee_group"])",
           "groups,keyframe_request,media_feedback,e2ee,e2ee_call,e2ee_group"},
  };
  auto& h2 = *static_cast<testing::H2Listener*>(service->listener("h2"));
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    for (const char* mode : {"ws", "h2"}) {
      std::vector<Option> extra = {WithServerAddr(service->addrFor(mode)), WithTransportType(mode)};
      if (k.groups) extra.push_back(WithGroups());
      auto c = make(extra);
      ASSERT_TRUE(
          c->keys().EnableE2EESession("alice", "s-1", std::make_shared<MemoryKeyStore>()).ok());
      const size_t streams = h2.streamRequests().size();
      ASSERT_TRUE(c->Connect().ok());
      if (std::string(mode) == "ws") {
        const auto hello = service->core().snapshot().back().frames.at(0);
        ASSERT_EQ(hello.type, frame::FrameHello);
        const auto j = nlohmann::json::parse(hello.payload);
        EXPECT_EQ(j["features"].dump(), k.hello);
      } else {
        ASSERT_TRUE(h2.waitUntil(
            [&](const std::vector<testing::H2StreamRequest>& rs,
                const std::vector<testing::H2PostRecord>&) { return rs.size() > streams; }));
        EXPECT_EQ(h2.streamRequests().back().features, k.header);
      }
      EXPECT_TRUE(c->Close().ok());
    }
  }
}

TEST_F(ClientConnectTest, RefusedTokenFailsTheHandshake) {
  auto c = make({WithToken("wrong")});
  Status s = c->Connect();
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(errors::is(s, ErrHandshakeRejected)) << s.message();
  EXPECT_EQ(s.message().rfind("handshake failed: server rejected the handshake: ", 0), 0u)
      << s.message();
  EXPECT_NE(s.message().find("authentication failed"), std::string::npos);
  EXPECT_TRUE(c->Close().ok());
}

// Over HTTP/2 an AUTH answer without a ROUTE opens the session on a stand-in
// ROUTE, and the service's own ROUTE from the event stream names it; the
// service's refusal still fails the handshake.
TEST_F(ClientConnectTest, HttpAuthAnswerWithoutRouteStillOpensTheSession) {
  auto encoded = [](frame::FrameType type, std::string_view payload) {
    frame::Frame f;
    f.Type = type;
    f.Payload = frame::PayloadBytes::copyOf(payload);
    auto enc = frame::EncodePooled(f);
    return std::vector<uint8_t>(enc->bytes().begin(), enc->bytes().end());
  };
  struct Row {
    const char* name;
    std::vector<uint8_t> answer;
    bool opens;
  };
  const std::array<Row, 3> rows{{
      {"empty answer", {}, true},
      {"HELLO answer", encoded(frame::FrameHello, R"({"version":1})"), true},
      {"refused", encoded(frame::FrameError, R"({"original_type":9,"message":"no"})"), false},
  }};
  auto& h2 = *static_cast<testing::H2Listener*>(service->listener("h2"));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    h2.setAuthAnswer(r.answer);
    auto c = make({WithServerAddr(service->addrFor("h2")), WithTransportType("h2")});
    std::promise<void> later;
    std::atomic<bool> heard{false};
    c->dispatch().AddOnMessage([&](const ParsedMessage&) {
      if (!heard.exchange(true)) later.set_value();
    });
    Status s = c->Connect();
    if (!r.opens) {
      EXPECT_TRUE(errors::is(s, ErrHandshakeRejected)) << s.message();
      EXPECT_TRUE(c->Close().ok());
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.message();
    // A frame the service writes after its ROUTE: the event stream delivers
    // in order, so the ROUTE has been handled when it arrives.
    ASSERT_GE(
        service->core().sendRaw("alice", frame::FrameData,
                                R"({"message_id":"m-1","sequence":1,"from":"bob","to":"alice"})"
                                "\x1e"
                                "after the route"),
        1u);
    ASSERT_EQ(later.get_future().wait_for(seconds(20)), std::future_status::ready);
    EXPECT_EQ(c->session().SelfID(), "alice");
    EXPECT_FALSE(c->session().ResumeToken().empty());
    EXPECT_TRUE(c->Close().ok());
  }
}

TEST_F(ClientConnectTest, NoRouteTimesOutAfterTenSeconds) {
  service->core().setSendRoute(false);
  concurrency::ManualClock clock;
  auto c = make({[&](Options& o) { o.clock = &clock; }});
  std::promise<Status> result;
  std::thread t([&] { result.set_value(c->Connect()); });
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(10)));
  clock.advance(seconds(10));
  auto s = result.get_future().get();
  t.join();
  EXPECT_EQ(s.message(),
            "handshake failed: timeout waiting for server ROUTE response (auth rejected or "
            "connection dead)");
  EXPECT_TRUE(c->Close().ok());
}

TEST_F(ClientConnectTest, HeartbeatEveryIntervalAndAppStateAfterRoute) {
  concurrency::ManualClock clock;
  auto c = make({[&](Options& o) { o.clock = &clock; }});
  ASSERT_TRUE(c->Connect().ok());
  ASSERT_TRUE(c->session().SetAppBackground(true).ok());
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(10)));
  clock.advance(seconds(10));
  ASSERT_TRUE(waitService([](const Records& r) {
    for (const auto& f : r.at(0).frames) {
      if (f.type == frame::FrameHeartbeat) return true;
    }
    return false;
  }));
  ASSERT_TRUE(waitService([](const Records& r) {
    for (const auto& f : r.at(0).frames) {
      if (f.type == frame::FramePresence && f.payload == R"({"status":"background"})") return true;
    }
    return false;
  }));
  EXPECT_TRUE(c->Close().ok());
}

TEST(ClientCreate, EmptyTokenOnlyForTheDefaultUser) {
  auto ok = NewClient(
      {WithServerAddr("127.0.0.1:1"), WithLogger(std::make_shared<logger::SilentLogger>())});
  ASSERT_TRUE(ok.ok()) << ok.error().message();
  EXPECT_TRUE((*ok)->Close().ok());
  auto refused = NewClient({WithServerAddr("127.0.0.1:1"), [](Options& o) { o.UserID = "alice"; }});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "JWT token must be provided");
  auto badMode = NewClient({WithServerAddr("127.0.0.1:1"), WithTransportType("WS")});
  ASSERT_FALSE(badMode.ok());
  EXPECT_EQ(badMode.error().message(),
            "failed to create transport: transport mode not supported (ws/h2/h3/grpc/quic)");
}

}  // namespace
}  // namespace kandro::client
