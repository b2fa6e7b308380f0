// Account requests on the main connection against a recording transport:
// what goes out, and how answers, refusals and time limits end the waits.
#include <gtest/gtest.h>

#include <future>

#include "internal/concurrency/clock.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/account/identity_error.h"
#include "sdk/client/client.h"
#include "sdk/client/core/recording_transport_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::RecordingTransport;

struct Fixture {
  explicit Fixture(std::vector<Option> extra = {}) {
    SetLanguage("");
    std::vector<Option> opts = {WithToken("tok"),
                                WithLogger(std::make_shared<logger::SilentLogger>()),
                                [this](Options& o) { o.clock = &clock; }};
    opts.insert(opts.end(), extra.begin(), extra.end());
    auto c = newClientWith(opts, [this](const transport::Options&) {
      auto t = std::make_unique<RecordingTransport>();
      rec = t.get();
      return Result<std::unique_ptr<transport::Transport>>(std::move(t));
    });
    client = *c;
    client->Start();
  }
  ~Fixture() { (void)client->Close(); }

  // The payload of the first written frame of `type`.
  std::string written(frame::FrameType type) {
    for (size_t n = 1;; ++n) {
      if (!rec->waitWritten(n)) return "<nothing>";
      auto all = rec->snapshot();
      if (all[n - 1].type == type) return all[n - 1].payload;
    }
  }
  void deliver(frame::FrameType type, std::string_view payload) {
    frame::FramePtr f = frame::GetFrame();
    f->Type = type;
    f->Payload = frame::PayloadBytes::copyOf(payload);
    rec->deliver(std::move(f));
  }

  concurrency::ManualClock clock;
  std::shared_ptr<Client> client;
  RecordingTransport* rec = nullptr;
};

TEST(AccountRequests, PayloadsOnTheWire) {
  struct Case {
    const char* name;
    std::function<Status(Client&)> send;
    frame::FrameType type;
    const char* payload;
  };
  const std::array cases = {
      Case{"delete false still says so", [](Client& c) { return c.account().DeleteAccount(false); },
           frame::AccountDelete, R"({"confirm":false})"},
      Case{"own logout", [](Client& c) { return c.account().IdentityLogout(""); }, frame::Logout,
           "{}"},
      Case{"logout of a session", [](Client& c) { return c.account().IdentityLogout("s1"); },
           frame::Logout, R"({"session_id":"s1"})"},
      Case{"session list", [](Client& c) { return c.account().IdentitySessions(); },
           frame::Sessions, "{}"},
      Case{"remote logout defaults", [](Client& c) { return c.account().IdentityRemoteLogout({}); },
           frame::Logout, R"({"confirm":"codeword"})"},
      Case{"password change without device secret",
           [](Client& c) { return c.account().ChangePassword("a b c"); }, frame::ChangePassword,
           R"({"codeword":"a b c"})"},
      Case{"e-mail change", [](Client& c) { return c.account().ChangeEmail("n@x", "a b c"); },
           frame::ChangeEmail, R"({"new_email":"n@x","codeword":"a b c"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    ASSERT_TRUE(c.send(*fx.client).ok());
    EXPECT_EQ(fx.written(c.type), c.payload);
  }
}

TEST(AccountRequests, PasswordChangeCommitsToTheDeviceSecretAndCarriesTheLanguage) {
  Fixture fx({[](Options& o) { o.DeviceSecret = "sec"; }});
  SetLanguage("fr");
  ASSERT_TRUE(fx.client->account().ChangePassword("w").ok());
  EXPECT_EQ(
      fx.written(frame::ChangePassword),
      R"({"codeword":"w","device_commit":"add93534eeb463800fe0ed0946048d33636dd2a014fab92e8a37f77ce98c740b","lang":"fr"})");
  SetLanguage("");
}

TEST(AccountWaits, AnswersRefusalsAndTimeLimits) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> serve;  // after the request went out
    std::string sessionsError;            // the record's error on success
    std::string callError;                // the call's error text, or empty
  };
  const std::array cases = {
      Case{"answer",
           [](Fixture& fx) {
             fx.deliver(frame::SessionsResult,
                        R"({"sessions":[{"session_id":"a","created_at":1,"refreshed_at":2}]})");
           },
           "", ""},
      Case{"unreadable answer", [](Fixture& fx) { fx.deliver(frame::SessionsResult, "not json"); },
           "invalid_response", ""},
      Case{"refusal",
           [](Fixture& fx) {
             fx.deliver(frame::FrameError, R"({"message":"nope","original_type":283})");
           },
           "", "server rejected the request: nope"},
      Case{"no answer", [](Fixture&) {}, "", "no answer from the server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    auto pending =
        std::async(std::launch::async, [&] { return fx.client->account().Sessions(5s); });
    ASSERT_EQ(fx.written(frame::Sessions), "{}");
    c.serve(fx);
    // Time moves only when told; it is pushed past the limit until the call
    // ends (an answered call ends without it).
    for (int i = 0; i < 400 && pending.wait_for(50ms) != std::future_status::ready; ++i) {
      fx.clock.advance(6s);
    }
    ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
    auto r = pending.get();
    if (c.callError.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(r->Error, c.sessionsError);
      EXPECT_EQ(r->Sessions.size(), c.sessionsError.empty() ? 1u : 0u);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), c.callError);
    }
  }
}

TEST(AccountWaits, AnswersNobodyWaitsForGoToTheCallbacks) {
  Fixture fx;
  std::promise<size_t> sessions;
  std::promise<std::string> password;
  fx.client->hooks().onSessions.set(
      [&](const frame::IdentitySessionsResult& r) { sessions.set_value(r.Sessions.size()); });
  fx.client->hooks().onPasswordChanged.set(
      [&](const std::string& a, const std::string&, int64_t, const std::string& err) {
        password.set_value(a + "|" + err);
      });
  fx.deliver(frame::SessionsResult, R"({"sessions":[]})");
  // A password answer that cannot be read is reported as an error, never as
  // a change without tokens.
  fx.deliver(frame::ChangePasswordResult, "{broken");
  auto s = sessions.get_future();
  auto p = password.get_future();
  ASSERT_EQ(s.wait_for(20s), std::future_status::ready);
  ASSERT_EQ(p.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(s.get(), 0u);
  EXPECT_EQ(p.get(), "|invalid_response");
}

}  // namespace
}  // namespace kandro::client
