// Which reconnect and rejection hooks a new client installs on a transport
// that repeats the handshake itself (the HTTP kinds), and what they do.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "sdk/client/client.h"
#include "sdk/transport/errors.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;

// A transport of no stream kind that offers the reconnect and the
// token-rejection hooks; the test fires them.
class HookedTransport final : public transport::Transport,
                              public transport::ReconnectNotifier,
                              public transport::AuthRejectionNotifier {
 public:
  Status Close() override {
    closes++;
    return okStatus();
  }
  Status Connect() override { return okStatus(); }
  bool IsConnected() override { return true; }
  void OnFrame(transport::FrameHandler) override {}
  void OnMediaFrame(transport::FrameHandler) override {}
  Status SendFrame(const frame::Frame&) override {
    sent++;
    return okStatus();
  }
  Status SendFrameMedia(const frame::Frame&) override { return okStatus(); }
  void OnReconnect(std::function<void()> h) override {
    std::lock_guard lk(mu);
    reconnected = std::move(h);
  }
  void OnAuthRejected(std::function<void()> h) override {
    std::lock_guard lk(mu);
    rejected = std::move(h);
  }

  std::atomic<int> closes{0}, sent{0};
  std::mutex mu;
  std::function<void()> reconnected, rejected;
};

std::shared_ptr<Client> makeClient(HookedTransport*& fake, bool reconnect) {
  auto c =
      newClientWith({WithToken("tok"), WithServerAddr("example.test:8443"), WithTransportType("h2"),
                     WithLogger(std::make_shared<logger::SilentLogger>()),
                     [reconnect](Options& o) { o.Reconnect = reconnect; }},
                    [&fake](const transport::Options&) {
                      auto t = std::make_unique<HookedTransport>();
                      fake = t.get();
                      return Result<std::unique_ptr<transport::Transport>>(
                          std::unique_ptr<transport::Transport>(std::move(t)));
                    });
  EXPECT_TRUE(c.ok());
  return *c;
}

TEST(ReconnectHooks, HTTPKindReconnectOnlyStartsANewEpoch) {
  HookedTransport* fake = nullptr;
  auto client = makeClient(fake, true);
  ASSERT_TRUE(fake->reconnected);
  concurrency::Signal old = client->session().epoch();
  fake->reconnected();
  EXPECT_TRUE(old.released());
  EXPECT_FALSE(client->session().epoch().released());
  // No HELLO or AUTH: such a transport has repeated the handshake itself.
  EXPECT_EQ(fake->sent, 0);
  (void)client->Close();
}

TEST(ReconnectHooks, RefusedTokenStopsWhateverReconnectSays) {
  const std::array<bool, 2> reconnectSettings{true, false};
  for (bool reconnect : reconnectSettings) {
    SCOPED_TRACE(reconnect ? "reconnect on" : "reconnect off");
    HookedTransport* fake = nullptr;
    auto client = makeClient(fake, reconnect);
    EXPECT_EQ(static_cast<bool>(fake->reconnected), reconnect);
    ASSERT_TRUE(fake->rejected);
    std::promise<Error> told;
    client->hooks().onDisconnect.set([&told](const Error& e) { told.set_value(e); });
    fake->rejected();
    auto got = told.get_future();
    ASSERT_EQ(got.wait_for(seconds(10)), std::future_status::ready);
    Error e = got.get();
    EXPECT_EQ(e.message(), "server rejected the handshake: server rejected the access token");
    EXPECT_TRUE(errors::is(e, ErrHandshakeRejected));
    EXPECT_TRUE(errors::is(e, transport::ErrTokenRejected));
    EXPECT_EQ(fake->closes, 1) << "closed before the app is told";
    (void)client->Close();
  }
}

// A transport whose streams can end as unauthenticated (the gRPC kind's hook).
class StreamTransport final : public transport::Transport,
                              public transport::StreamAuthRejectionNotifier {
 public:
  Status Close() override {
    closes++;
    return okStatus();
  }
  Status Connect() override { return okStatus(); }
  bool IsConnected() override { return true; }
  void OnFrame(transport::FrameHandler) override {}
  void OnMediaFrame(transport::FrameHandler) override {}
  Status SendFrame(const frame::Frame&) override { return okStatus(); }
  Status SendFrameMedia(const frame::Frame&) override { return okStatus(); }
  void OnStreamAuthRejected(std::function<void(const Error&)> h) override {
    rejected = std::move(h);
  }

  std::atomic<int> closes{0};
  std::function<void(const Error&)> rejected;
};

TEST(ReconnectHooks, UnauthenticatedStreamRefreshesTheTokenOnce) {
  struct Case {
    const char* name;
    bool provider;
    // Stream rejections until the client stops.
    int rejectionsToStop;
  };
  const std::array<Case, 2> cases{{
      {"a fresh token, then a second rejection", true, 2},
      {"no provider to ask", false, 1},
  }};
  const Error unauthenticated = errors::make("rpc error: code = Unauthenticated");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamTransport* fake = nullptr;
    auto made = newClientWith(
        {WithToken("tok"), WithServerAddr("example.test:9443"), WithTransportType("grpc"),
         WithLogger(std::make_shared<logger::SilentLogger>())},
        [&fake](const transport::Options&) {
          auto t = std::make_unique<StreamTransport>();
          fake = t.get();
          return Result<std::unique_ptr<transport::Transport>>(
              std::unique_ptr<transport::Transport>(std::move(t)));
        });
    ASSERT_TRUE(made.ok());
    auto client = *made;
    std::atomic<int> calls{0};
    if (c.provider) {
      client->session().tokens().setProvider([&calls]() -> Result<ProvidedToken> {
        calls++;
        return ProvidedToken{"tok-2", std::chrono::hours(1)};
      });
    }
    std::promise<Error> told;
    client->hooks().onDisconnect.set([&told](const Error& e) { told.set_value(e); });
    ASSERT_TRUE(fake->rejected);
    for (int i = 0; i < c.rejectionsToStop; ++i) fake->rejected(unauthenticated);

    auto got = told.get_future();
    ASSERT_EQ(got.wait_for(seconds(10)), std::future_status::ready);
    Error e = got.get();
    EXPECT_EQ(e.message(), "server rejected the handshake: rpc error: code = Unauthenticated");
    EXPECT_TRUE(errors::is(e, ErrHandshakeRejected));
    EXPECT_EQ(fake->closes, 1);
    EXPECT_EQ(calls.load(), c.provider ? 1 : 0);
    (void)client->Close();
  }
}

}  // namespace
}  // namespace kandro::client
