// Consent to a clear call, with a real client on the loopback service and a
// manual clock: a callee without keys makes the app ask the user ("no_keys");
// a confirmation within the window sends the invite once, a second one
// fails; an unconfirmed window or a callee whose keys never get an answer
// ends in the escalation-failed event; a cancel during the key wait ends it
// quietly.
#include <gtest/gtest.h>

#include <thread>

#include "sdk/client/keys/keys_client_fixture_for_test.h"
#include "sdk/client/requests/profile_integration_fixture_for_test.h"
#include "testing/service/directory_routes.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::Heard;
using Failure = std::tuple<std::string, std::string, std::string>;

class CallConsentIntegration : public ::testing::Test {
 protected:
  CallConsentIntegration() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}};
    o.features = {"e2ee", "e2ee_call"};
    service = std::make_unique<testing::TestService>(o);
  }
  ~CallConsentIntegration() override {
    if (alice) (void)alice->Close();
  }
  void connect() {
    alice = keystest::connectKeysClient(
        *service, clock, "tok-a", "alice", "session-a", std::make_shared<MemoryKeyStore>(),
        [this](Client& c) {
          c.calls().OnCallNeedsConsent([this](const std::string& room, const std::string& reason) {
            consents.add({room, reason});
          });
          c.calls().OnCallEscalationFailed(
              [this](const std::string& room, const std::string& op, const std::string& err) {
                failures.add({room, op, err});
              });
        });
    ASSERT_TRUE(alice);
  }
  static size_t invitesIn(const std::vector<testing::ConnectionRecord>& records) {
    size_t n = 0;
    for (const auto& r : records) {
      for (const auto& f : r.frames) n += f.type == frame::FrameCallInvite ? 1 : 0;
    }
    return n;
  }
  size_t invitesSent() { return invitesIn(service->core().snapshot()); }
  // Moves the clock on a second at a time until the failure arrives (the
  // task under test may start its timer a little after the call returned).
  std::optional<Failure> advanceUntilFailure(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock.advance(1s);
      std::this_thread::sleep_for(5ms);
      if (!failures.all().empty()) break;
    }
    return failures.waitFor([](const Failure&) { return true; });
  }

  concurrency::ManualClock clock;
  std::unique_ptr<testing::TestService> service;
  std::shared_ptr<Client> alice;
  Heard<std::pair<std::string, std::string>> consents;
  Heard<Failure> failures;
};

const char* const kNoConsent = "client: no clear call waits for consent in this room";

TEST_F(CallConsentIntegration, ACalleeWithoutKeysWaitsForConsentAndIsCalledOnce) {
  connect();
  ASSERT_TRUE(alice->calls().startCall("bob", "room-ab", "audio").ok());
  auto asked = consents.waitFor([](const auto&) { return true; });
  ASSERT_TRUE(asked);
  EXPECT_EQ(*asked, std::make_pair(std::string("room-ab"), std::string("no_keys")));
  EXPECT_EQ(invitesSent(), 0u);

  ASSERT_TRUE(alice->calls().confirmClearCall("room-ab").ok());
  EXPECT_EQ(alice->calls().confirmClearCall("room-ab").message(), kNoConsent);
  ASSERT_TRUE(service->core().waitUntil([](const auto& rs) { return invitesIn(rs) >= 1; }));
  EXPECT_EQ(invitesSent(), 1u);
  // The window's end finds the confirmed invite gone and reports nothing.
  clock.advance(121s);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(failures.all().empty());
}

TEST_F(CallConsentIntegration, AnUnconfirmedClearCallFailsAfterTheWindow) {
  connect();
  ASSERT_TRUE(alice->calls().startCall("bob", "room-ab", "audio").ok());
  ASSERT_TRUE(consents.waitFor([](const auto&) { return true; }));
  auto failed = advanceUntilFailure(130);
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, Failure("room-ab", "StartCall", "the user did not confirm a clear call"));
  EXPECT_EQ(alice->calls().confirmClearCall("room-ab").message(), kNoConsent);
  EXPECT_EQ(invitesSent(), 0u);
}

TEST_F(CallConsentIntegration, NoAnswerAboutTheCalleesKeysFailsAfterTenSeconds) {
  connect();
  service->core().directory().holdAnswers("alice", true);
  ASSERT_TRUE(alice->calls().startCall("bob", "room-ab", "audio").ok());
  auto failed = advanceUntilFailure(20);
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, Failure("room-ab", "StartCall", "no answer about the callee's keys"));
  EXPECT_TRUE(consents.all().empty());
  EXPECT_EQ(invitesSent(), 0u);
}

TEST_F(CallConsentIntegration, ACancelDuringTheKeyWaitSendsNothing) {
  connect();
  service->core().directory().holdAnswers("alice", true);
  ASSERT_TRUE(alice->calls().startCall("bob", "room-ab", "audio").ok());
  ASSERT_TRUE(alice->calls().cancelCall("", "room-ab", "cancelled_by_caller").ok());
  clock.advance(15s);
  std::this_thread::sleep_for(50ms);
  (void)alice->Close();
  EXPECT_TRUE(failures.all().empty());
  EXPECT_TRUE(consents.all().empty());
  for (const auto& r : service->core().snapshot()) {
    for (const auto& f : r.frames) {
      EXPECT_NE(f.type, frame::FrameCallInvite);
      EXPECT_NE(f.type, frame::FrameCallCancel);
    }
  }
}

}  // namespace
}  // namespace kandro::client
