// The identity connection against a scripted transport: dial, exchanges and
// how each operation builds its request and reads its reply.
#include "sdk/client/account/identity_client.h"

#include <gtest/gtest.h>

#include <optional>

#include "sdk/transport/addr_for_mode.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

struct Sent {
  frame::FrameType type;
  uint8_t flags;
  uint32_t stream;
  std::string payload;
};

// Answers synchronously from inside SendFrame: ROUTE after AUTH, and whatever
// `answer` gives for a request.
class ScriptedTransport final : public transport::Transport {
 public:
  std::function<std::optional<std::pair<frame::FrameType, std::string>>(const Sent&)> answer;
  std::vector<Sent> sent;
  bool route = true;

  Status Close() override { return okStatus(); }
  Status Connect() override { return okStatus(); }
  bool IsConnected() override { return true; }
  void OnFrame(transport::FrameHandler h) override { handler = std::move(h); }
  void OnMediaFrame(transport::FrameHandler) override {}
  Status SendFrameMedia(const frame::Frame&) override { return okStatus(); }
  Status SendFrame(const frame::Frame& f) override {
    sent.push_back({f.Type, f.Flags, f.StreamID, std::string(f.Payload.text())});
    if (f.Type == frame::FrameAuth && route) deliver(frame::FrameRoute, "{}");
    if (answer) {
      if (auto a = answer(sent.back())) deliver(a->first, a->second);
    }
    return okStatus();
  }
  void deliver(frame::FrameType t, std::string_view payload, uint32_t stream = 0) {
    frame::FramePtr f = frame::GetFrame();
    f->Type = t;
    f->StreamID = stream;
    f->Payload = frame::PayloadBytes::copyOf(payload);
    handler(std::move(f));
  }

 private:
  transport::FrameHandler handler;
};

struct Dialed {
  std::unique_ptr<IdentityClient> client;
  ScriptedTransport* t = nullptr;
};

Dialed dialScripted(std::chrono::nanoseconds timeout = 20s) {
  Dialed d;
  IdentityDialer dialer = defaultIdentityDialer();
  dialer.create =
      [&d](const transport::Options& o) -> Result<std::unique_ptr<transport::Transport>> {
    EXPECT_TRUE(o.Bootstrap);
    EXPECT_TRUE(o.Token.empty());
    auto t = std::make_unique<ScriptedTransport>();
    d.t = t.get();
    return std::unique_ptr<transport::Transport>(std::move(t));
  };
  auto c = dialIdentityWith(
      {WithIdentityAddr("id.example:1"), WithIdentityMode("ws"), WithIdentityTimeout(timeout)},
      dialer);
  EXPECT_TRUE(c.ok()) << c.error().message();
  if (c.ok()) d.client = std::move(*c);
  return d;
}

TEST(IdentityDial, SendsTheExactBootstrapHandshake) {
  Dialed d = dialScripted();
  ASSERT_TRUE(d.client);
  ASSERT_EQ(d.t->sent.size(), 2u);
  EXPECT_EQ(d.t->sent[0].type, frame::FrameHello);
  EXPECT_EQ(d.t->sent[0].payload, R"({"version":1,"features":["identity"]})");
  EXPECT_EQ(d.t->sent[0].payload.size(), 37u);
  EXPECT_EQ(d.t->sent[1].type, frame::FrameAuth);
  EXPECT_EQ(d.t->sent[1].payload, R"({"mode":"bootstrap"})");
  for (const auto& s : d.t->sent) EXPECT_EQ(s.flags | s.stream, 0u);
}

TEST(IdentityDial, RefusesBadOptionsBeforeAnyNetwork) {
  struct Case {
    const char* name;
    std::vector<IdentityOption> opts;
    const char* text;
  };
  const std::array cases = {
      Case{"no address", {}, "identity: server address is required"},
      Case{"h2",
           {WithIdentityAddr("a:1"), WithIdentityMode("h2")},
           "identity: bootstrap mode \"h2\" not supported \u2014 use \"ws\", \"quic\", \"grpc\" or "
           "\"auto\""},
      Case{"capital auto",
           {WithIdentityAddr("a:1"), WithIdentityMode("Auto")},
           "identity: bootstrap mode \"Auto\" not supported \u2014 use \"ws\", \"quic\", \"grpc\" "
           "or \"auto\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IdentityDialer d = defaultIdentityDialer();
    d.create = [](const transport::Options&) -> Result<std::unique_ptr<transport::Transport>> {
      ADD_FAILURE() << "no transport expected";
      return errors::make("unexpected");
    };
    auto r = dialIdentityWith(c.opts, d);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.text);
  }
}

TEST(IdentityDial, AutoTriesReachableModesFirstAndListsEveryFailure) {
  IdentityDialer d = defaultIdentityDialer();
  std::vector<std::string> tried;
  d.probe = [](const std::string&, const std::vector<std::string>&) {
    return std::map<std::string, bool>{{"ws", true}, {"quic", false}};
  };
  d.create = [&](const transport::Options& o) -> Result<std::unique_ptr<transport::Transport>> {
    tried.push_back(o.Mode);
    EXPECT_EQ(o.Addr, "id.example:" + std::to_string(*transport::defaultPort(o.Mode)));
    EXPECT_LE(o.Timeout, std::chrono::nanoseconds(5s));
    return errors::make("no " + o.Mode);
  };
  auto r = dialIdentityWith({WithIdentityAddr("id.example:1")}, d);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(tried, (std::vector<std::string>{"ws", "quic", "grpc"}));
  EXPECT_EQ(r.error().message(),
            "identity: all bootstrap transports failed: ws: create transport: no ws; quic: create "
            "transport: no quic; grpc: create transport: no grpc");
}

TEST(IdentityExchange, FailuresAreReportedAndTheConnectionStaysUsable) {
  struct Case {
    const char* name;
    std::optional<std::pair<frame::FrameType, std::string>> reply;
    const char* text;
  };
  const std::array cases = {
      Case{"error frame, not json", std::pair{frame::FrameError, std::string("oops")},
           "identity: server error: oops"},
      Case{"error frame, empty message",
           std::pair{frame::FrameError, std::string(R"({"message":"","original_type":262})")},
           R"(identity: server error: {"message":"","original_type":262})"},
      Case{"error frame", std::pair{frame::FrameError, std::string(R"({"message":"busy"})")},
           "identity: server rejected request: busy"},
      Case{"wrong type", std::pair{frame::RefreshResult, std::string("{}")},
           "identity: expected LoginResult, got frame type 0x109"},
      Case{"no answer", std::nullopt, "identity: timeout waiting for LoginResult"},
  };
  Dialed d = dialScripted(100ms);
  ASSERT_TRUE(d.client);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    d.t->answer = [&](const Sent&) { return c.reply; };
    auto r = d.client->Login("u", "p", "l");
    EXPECT_EQ(r.err.message(), c.text);
    EXPECT_EQ(r.record, frame::IdentityLoginResult{});
  }
  d.t->answer = [](const Sent&) {
    return std::pair{frame::LoginResult, std::string(R"({"session_id":5})")};
  };
  EXPECT_EQ(d.client->Login("u", "p", "l").err.message().rfind("identity: decode LoginResult", 0),
            0u);
  d.t->answer = [](const Sent&) {
    return std::pair{frame::LoginResult, std::string(R"({"session_id":"s"})")};
  };
  EXPECT_TRUE(d.client->Login("u", "p", "l").err.ok());
  EXPECT_TRUE(d.client->Close().ok());
  EXPECT_EQ(d.client->Login("u", "p", "l").err.message(), "identity: client is closed");
}

TEST(IdentityExchange, PingIsAnsweredWithAPongOnItsStream) {
  Dialed d = dialScripted();
  ASSERT_TRUE(d.client);
  d.t->deliver(frame::FramePing, "", 42);
  ASSERT_EQ(d.t->sent.size(), 3u);
  EXPECT_EQ(d.t->sent[2].type, frame::FramePong);
  EXPECT_EQ(d.t->sent[2].stream, 42u);
}

TEST(IdentityOperations, RequestsCarryExactlyTheirFields) {
  SetLanguage("de");
  Dialed d = dialScripted();
  ASSERT_TRUE(d.client);
  d.client->SetDevice("laptop", "linux", "1.2");
  std::string last;
  d.t->answer = [&](const Sent& s) -> std::optional<std::pair<frame::FrameType, std::string>> {
    last = s.payload;
    auto answer = frame::answerTypeOf(frame::kIdentityRequestAnswers, s.type);
    if (!answer) return std::nullopt;
    return std::pair{*answer, std::string(R"({"recovery_token":"t"})")};
  };
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* payload;
  };
  const std::array cases = {
      Case{"login leaves out platform", [&] { (void)d.client->Login("u", "p", "pc"); },
           R"({"username":"u","password":"p","device_label":"pc"})"},
      Case{"submit e-mail without secret", [&] { (void)d.client->RegisterSubmitEmail("u", "e@x"); },
           R"({"username":"u","email":"e@x","lang":"de"})"},
      Case{
          "refresh takes the device", [&] { (void)d.client->Refresh("s", "r"); },
          R"({"session_id":"s","refresh_token":"r","device_label":"laptop","platform":"linux","app_version":"1.2"})"},
      Case{
          "confirm sends the secret itself",
          [&] {
            d.client->SetDeviceSecret("sec");
            (void)d.client->RegisterConfirm("tok");
          },
          R"({"confirmation_token":"tok","device_secret":"sec","device_label":"laptop","platform":"linux","app_version":"1.2"})"},
      Case{
          "recover by e-mail sends the commitment", [&] { (void)d.client->RecoverByEmail("e@x"); },
          R"({"email":"e@x","device_commit":"add93534eeb463800fe0ed0946048d33636dd2a014fab92e8a37f77ce98c740b","lang":"de"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
    EXPECT_EQ(last, c.payload);
  }
  SetLanguage("");
}

TEST(IdentityOperations, ReplyErrorsBecomeIdentityErrors) {
  Dialed d = dialScripted();
  ASSERT_TRUE(d.client);
  std::string reply;
  d.t->answer = [&](const Sent& s) {
    return std::pair{*frame::answerTypeOf(frame::kIdentityRequestAnswers, s.type), reply};
  };
  struct Case {
    const char* name;
    std::string reply;
    std::function<Error()> run;
    const char* text;
    int64_t retry;
    bool wipe;
  };
  const std::array cases = {
      Case{"login with retry", R"({"error":"rate_limited","retry_after":30})",
           [&] { return d.client->Login("u", "p", "l").err; },
           "identity: rate_limited (retry after 30s)", 30, false},
      Case{"refresh wipe", R"({"error":"session_revoked","wipe":true})",
           [&] { return d.client->Refresh("s", "r").err; }, "identity: session_revoked", 0, true},
      Case{"logout confirm drops retry", R"({"error":"slow_down","retry_after":9})",
           [&] { return d.client->LogoutConfirm("t").err; }, "identity: slow_down", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reply = c.reply;
    Error err = c.run();
    auto* ie = errors::as<IdentityError>(err);
    ASSERT_NE(ie, nullptr);
    EXPECT_EQ(err.message(), c.text);
    EXPECT_EQ(ie->RetryAfter, c.retry);
    EXPECT_EQ(ie->Wipe, c.wipe);
  }
  // A wipe flag without an error code is a success; the flag is in the record.
  reply = R"({"access_token":"a","wipe":true})";
  auto r = d.client->Refresh("s", "r");
  EXPECT_TRUE(r.err.ok());
  EXPECT_TRUE(r.record.Wipe);
}

}  // namespace
}  // namespace kandro::client
