// A real client signed in over each transport loses its connection the moment
// its session ends on the service (signed out from another device, password
// reset, account deleted): it is told, it cannot come back with its token,
// and nothing it sends afterwards reaches anyone.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "internal/logger/logger.h"
#include "sdk/client/client.h"
#include "sdk/client/identity_client.h"
#include "testing/service/real_client_for_test.h"
#include "testing/service/test_service.h"

namespace kandro::testing {
namespace {

using namespace std::chrono_literals;

class SessionEnd : public ::testing::TestWithParam<const char*> {
 protected:
  SessionEnd() {
    ServiceOptions o;
    o.tokens = {{"tok-b", "bob"}};
    service = std::make_unique<TestService>(o);
    service->core().identity().addAccount("hana", "pw-of-hana");
  }

  // An identity connection to the service.
  std::unique_ptr<client::IdentityClient> identity() {
    client::IdentityDialer d = client::defaultIdentityDialer();
    d.addrFor = [](std::string_view addr, std::string_view) { return std::string(addr); };
    auto id = client::dialIdentityWith(
        {client::WithIdentityAddr(service->wsAddr()), client::WithIdentityMode("ws"),
         client::WithIdentityInsecure(), client::WithIdentityTimeout(20s)},
        d);
    EXPECT_TRUE(id.ok()) << id.error().message();
    return id.ok() ? std::move(*id) : nullptr;
  }

  // A new session of hana; its access token (and its session id).
  std::string login(std::string* sessionID = nullptr) {
    auto id = identity();
    if (!id) return {};
    auto done = id->Login("hana", "pw-of-hana", "desk");
    (void)id->Close();
    EXPECT_TRUE(done.err.ok()) << done.err.message();
    if (sessionID) *sessionID = done.record.SessionID;
    return done.record.AccessToken;
  }

  std::shared_ptr<client::Client> connect(const std::string& mode, const std::string& token,
                                          std::promise<std::string>* disconnected = nullptr,
                                          const std::function<void(client::Client&)>& before = {}) {
    return connectRealClient(service->addrFor(mode), mode, token, [&](client::Client& c) {
      if (disconnected) {
        c.hooks().onDisconnect.set(
            [disconnected, once = std::make_shared<std::once_flag>()](const Error& e) {
              std::call_once(*once, [&] { disconnected->set_value(e.message()); });
            });
      }
      if (before) before(c);
    });
  }

  // Whether a new client connects over `mode` with `token`.
  bool opens(const std::string& mode, const std::string& token) {
    auto c = newRealClient(service->addrFor(mode), mode, token);
    if (!c) return false;
    const bool opened = c->Connect().ok();
    (void)c->Close();
    return opened;
  }

  bool hanaConnected() const {
    for (const auto& r : service->core().snapshot()) {
      if (r.user == "hana" && !r.closed) return true;
    }
    return false;
  }

  std::unique_ptr<TestService> service;
};

// Whether the session ends from another device or with a password reset
// by the mailed link, the device signed in before is cut and stays out; a
// reset's own session connects.
TEST_P(SessionEnd, TheSignedOutDeviceIsCutAtOnceAndStaysOut) {
  const std::string mode = GetParam();
  ASSERT_FALSE(service->addrFor(mode).empty());
  struct Case {
    const char* name;
    // Ends hana's sessions; the access token of the session that follows
    // ("" for none).
    std::function<std::string()> end;
  };
  const Case cases[] = {
      {"signed out from another device",
       [&] {
         service->core().endIdentitySessions("hana", false);
         return std::string();
       }},
      {"password reset with the mailed link",
       [&] {
         auto id = identity();
         if (!id) return std::string();
         EXPECT_TRUE(id->RecoverByEmail("hana@localhost").err.ok());
         const auto mails = service->core().identity().mailbox("hana@localhost");
         EXPECT_EQ(mails.size(), 1u);
         auto reset = id->RecoveryRedeem(mails.empty() ? "" : mails.back());
         (void)id->Close();
         EXPECT_TRUE(reset.err.ok()) << reset.err.message();
         return reset.record.AccessToken;
       }},
  };
  auto bob = connect("ws", "tok-b");
  ASSERT_TRUE(bob);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string token = login();
    std::promise<std::string> disconnected;
    auto hana = connect(mode, token, &disconnected);
    ASSERT_TRUE(hana);
    ASSERT_TRUE(hanaConnected());

    const std::string next = c.end();
    // Told that the connection is gone for good (its reconnect was refused).
    auto told = disconnected.get_future();
    ASSERT_EQ(told.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(told.get().empty());
    EXPECT_FALSE(hanaConnected());

    // What it writes now goes nowhere: it has no connection to send it on.
    (void)hana->messages().SendTextMessage("bob", "after the end");
    EXPECT_FALSE(hanaConnected());
    EXPECT_TRUE(service->core().storedMessages("bob").empty());
    // And its token opens nothing.
    EXPECT_FALSE(opens(mode, token));
    EXPECT_FALSE(hanaConnected());
    (void)hana->Close();
    if (!next.empty()) {
      auto again = connect(mode, next);
      ASSERT_TRUE(again);
      EXPECT_TRUE(hanaConnected());
      (void)again->Close();
    }
  }
  (void)bob->Close();
}

// The device signs itself out: it hears the answer, and then the service
// closes the connection, which is what its app waits for.
TEST_P(SessionEnd, ADeviceThatSignsItselfOutHearsTheAnswerAndIsClosed) {
  const std::string mode = GetParam();
  ASSERT_FALSE(service->addrFor(mode).empty());
  std::string sessionID;
  const std::string token = login(&sessionID);
  std::promise<std::string> disconnected;
  std::promise<frame::IdentityLogoutResult> answered;
  auto hana = connect(mode, token, &disconnected, [&answered](client::Client& c) {
    c.hooks().onLogoutResult.set([&answered, once = std::make_shared<std::once_flag>()](
                                     const frame::IdentityLogoutResult& r) {
      std::call_once(*once, [&] { answered.set_value(r); });
    });
  });
  ASSERT_TRUE(hana);
  ASSERT_TRUE(hanaConnected());

  ASSERT_TRUE(hana->account().IdentityLogout(sessionID).ok());
  auto answer = answered.get_future();
  ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
  const frame::IdentityLogoutResult r = answer.get();
  EXPECT_EQ(r.Status, "done");
  EXPECT_EQ(r.Ended, 1);
  auto told = disconnected.get_future();
  ASSERT_EQ(told.wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(hanaConnected());
  (void)hana->Close();
}

INSTANTIATE_TEST_SUITE_P(Transports, SessionEnd,
                         ::testing::Values("ws", "grpc", "quic", "h2", "h3"));

}  // namespace
}  // namespace kandro::testing
