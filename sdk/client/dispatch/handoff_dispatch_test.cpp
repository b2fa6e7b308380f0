// The frames the system dispatch hands on: swarm and external-protocol
// frames only while their listener is set, call frames to the call dispatch,
// and account answers to the request that waits for them or else to their
// listener.
#include <gtest/gtest.h>

#include <array>
#include <future>

#include "pkg/frame/frame_types.h"
#include "sdk/client/dispatch/dispatch_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::DispatchRig;
using testsupport::EventList;
using testsupport::sorted;

TEST(HandOff, RelayFramesReachOnlyASetListener) {
  struct Case {
    const char* name;
    bool swarmListener;
    bool relayListener;
    std::vector<std::string> want;
  };
  const std::array cases = {
      Case{"no listeners: dropped without a word", false, false, {}},
      Case{"swarm listener only", true, false, {"swarm 48 a1", "swarm 58 a1"}},
      Case{"relay listener only", false, true, {"relay 59 p"}},
      Case{"both", true, true, {"relay 59 p", "swarm 48 a1", "swarm 58 a1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventList ev;
    DispatchRig rig;
    if (c.swarmListener) {
      rig.client->relay().AddOnSwarmEvent([&](const SwarmEvent& e) {
        ev.add("swarm " + std::to_string(e.Type) + " " + e.AgentID);
      });
    }
    if (c.relayListener) {
      rig.client->relay().AddOnExternalProtocolEvent([&](const ExternalProtocolEvent& e) {
        ev.add("relay " + std::to_string(frame::FrameExternalProtocol) + " " + e.ProtocolID);
      });
    }
    rig.deliver(frame::FrameSwarmEventFirst, R"({"agent_id":"a1"})");
    rig.deliver(frame::FrameSwarmEventLast, R"({"agent_id":"a1"})");
    rig.deliver(47, R"({"agent_id":"a1"})");  // neither swarm nor relay
    rig.deliver(frame::FrameExternalProtocol, "{\"protocol_id\":\"p\"}\x1e\xfe\x09");
    rig.finish();
    EXPECT_EQ(sorted(ev.all()), c.want);
    // A frame nobody listens for is not even read: no warning about it.
    for (const auto& l : rig.log->lines()) EXPECT_LT(l.level, logger::Level::Warn) << l.message;
  }
}

TEST(HandOff, AnswersGoToTheWaitingRequestElseToTheListener) {
  struct Case {
    const char* name;
    std::function<std::string(Client&)> request;  // blocks until answered; "ok <field>" or error
    frame::FrameType requestType;
    frame::FrameType answerType;
    std::string answer;
    std::string want;          // what the request returned
    std::string listenerWant;  // what the listener got from a second, unasked answer
  };
  const std::array cases = {
      Case{"session list",
           [](Client& c) {
             auto r = c.account().Sessions(30s);
             return r.ok() ? "ok " + std::to_string(r->Sessions.size()) : r.error().message();
           },
           frame::Sessions, frame::SessionsResult,
           R"({"sessions":[{"session_id":"a","created_at":1,"refreshed_at":2}]})", "ok 1",
           "sessions 1"},
      Case{"remote logout",
           [](Client& c) {
             auto r = c.account().RemoteLogout({}, 30s);
             return r.ok() ? "ok " + r->Status : r.error().message();
           },
           frame::Logout, frame::LogoutResult, R"({"status":"done","ended":2})", "ok done",
           "logout done"},
      Case{"terms: an unasked answer is dropped",
           [](Client& c) {
             auto r = c.account().Terms("v2", 30s);
             return r.ok() ? "ok " + r->TermsVersion : r.error().message();
           },
           frame::Terms, frame::TermsResult, R"({"terms_version":"v2","accepted_at":5})", "ok v2",
           ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventList ev;
    DispatchRig rig;
    rig.client->hooks().onSessions.set([&](const frame::IdentitySessionsResult& r) {
      ev.add("sessions " + std::to_string(r.Sessions.size()));
    });
    rig.client->hooks().onLogoutResult.set(
        [&](const frame::IdentityLogoutResult& r) { ev.add("logout " + r.Status); });
    auto pending = std::async(std::launch::async, [&] { return c.request(*rig.client); });
    // The request is written once its waiter is in place.
    ASSERT_TRUE(rig.rec->waitWritten(1));
    ASSERT_EQ(rig.rec->snapshot().back().type, c.requestType);
    rig.deliver(c.answerType, c.answer);
    ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(pending.get(), c.want);
    // The next answer finds no waiting request.
    rig.deliver(c.answerType, c.answer);
    rig.finish();
    EXPECT_EQ(ev.all(), c.listenerWant.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{c.listenerWant});
  }
}

TEST(HandOff, AccountAnswersThatDoNotDecodeStillReachTheirListeners) {
  EventList ev;
  DispatchRig rig;
  rig.client->hooks().onAccountDeleted.set([&](const std::string& s) { ev.add("deleted " + s); });
  rig.client->hooks().onEmailChanged.set(
      [&](const std::string& s, const std::string& e) { ev.add("email " + s + "|" + e); });
  rig.client->hooks().onPasswordChanged.set(
      [&](const std::string& a, const std::string& r, int64_t exp, const std::string& e) {
        ev.add("password " + a + "|" + r + "|" + std::to_string(exp) + "|" + e);
      });
  rig.deliver(frame::AccountDeleteResult, R"({"status":"deleted"})");
  rig.deliver(frame::ChangeEmailResult, "not json");
  rig.deliver(frame::ChangePasswordResult,
              R"({"access_token":"a","refresh_token":"r","expires_in":60})");
  rig.finish();
  // An unreadable answer reports "invalid_response" rather than success.
  EXPECT_EQ(
      sorted(ev.all()),
      (std::vector<std::string>{"deleted deleted", "email |invalid_response", "password a|r|60|"}));
}

}  // namespace
}  // namespace kandro::client
