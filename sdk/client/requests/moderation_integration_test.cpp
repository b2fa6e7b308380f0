// Push registration, a sealed report reaching the moderation account, and
// moderation operations with their answers and time limit, through the
// loopback service.
#include <nlohmann/json.hpp>

#include "sdk/client/requests/moderation_errors.h"
#include "sdk/client/requests/moderation_keys_for_test.h"
#include "sdk/client/requests/profile_integration_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::Heard;
using testsupport::MarkerKeys;
using ModerationIntegration = testsupport::UserFeaturesIntegration;

TEST_F(ModerationIntegration, PushIsRegisteredAndWithdrawn) {
  auto& heard = listener<Heard<std::string>>();
  auto alice = connect("tok-a", [&](Client& c) {
    c.hooks().onPushRegistered.set(
        [&](const std::string& s, const std::string& e) { heard.add(s + "|" + e); });
  });
  ASSERT_TRUE(
      alice->requests()
          .RegisterPush("linux", "", "push-token", "", frame::PushPrefs{true, true, false}, false)
          .ok());
  ASSERT_TRUE(heard.waitFor([](const std::string& s) { return s == "registered|"; }));
  ASSERT_TRUE(alice->requests().UnregisterPush().ok());
  ASSERT_TRUE(heard.waitFor([](const std::string& s) { return s == "unregistered|"; }));
  ASSERT_TRUE(alice->requests().RegisterPush("linux", "", "", "", std::nullopt, false).ok());
  ASSERT_TRUE(
      heard.waitFor([](const std::string& s) { return s == "|platform and token are required"; }));
}

TEST_F(ModerationIntegration, ReportReachesTheModeratorWhoActsOnIt) {
  auto& modGot = listener<Heard<std::string>>();
  auto moderator = connect("tok-m", [&](Client& c) {
    c.AddOnMessage([&](const ParsedMessage& m) {
      if (m.Header.SenderID == "alice" && !m.Header.E2E.empty()) {
        modGot.add(std::string(m.Body.text()));
      }
    });
  });
  auto alice = connect("tok-a");
  EXPECT_EQ(alice->ModerationAccount(), "mod");

  frame::MessageReport report;
  report.Target = "message";
  report.MessageID = "msg-1";
  report.User = "bob";
  report.Reason = "spam";
  auto refused = alice->SendReport(report);  // no key manager: never in the clear
  EXPECT_TRUE(errors::is(refused.status, ErrReportNotSealed));

  alice->keys().setKeyManager(std::make_shared<MarkerKeys>());
  auto sent = alice->SendReport(report);
  ASSERT_TRUE(sent.status.ok()) << sent.status.message();
  auto body = modGot.waitFor([](const std::string&) { return true; });
  ASSERT_TRUE(body);
  auto j = nlohmann::json::parse(*body);
  EXPECT_EQ(j["text"], "Report (spam): message msg-1 by bob");
  EXPECT_EQ(j["report"]["message_id"], "msg-1");

  frame::ModerationOp ban;
  ban.Op = "ban";
  ban.User = "bob";
  auto byAlice = alice->requests().ModerationOp(ban);
  EXPECT_EQ(byAlice.status.message(), "moderation ban refused: not a moderator");
  EXPECT_EQ(byAlice.op.Error, "not a moderator");

  auto byMod = moderator->requests().ModerationOp(ban);
  ASSERT_TRUE(byMod.status.ok()) << byMod.status.message();
  EXPECT_TRUE(byMod.op.OK);
  EXPECT_EQ(byMod.op.User, "bob");

  frame::ModerationOp status;
  status.Op = "report_status";
  status.User = "bob";
  auto answer = alice->requests().ModerationOp(status);
  ASSERT_TRUE(answer.status.ok()) << answer.status.message();
  EXPECT_EQ(answer.op.Reason, "banned");
}

TEST_F(ModerationIntegration, UnansweredOperationEndsAtItsTimeLimit) {
  auto& clock = manualClock;
  auto alice = connect("tok-a", {}, {[&clock](Options& o) { o.clock = &clock; }});
  const auto start = clock.now();
  frame::ModerationOp hold;
  hold.Op = "hold";
  auto pending =
      std::async(std::launch::async, [&] { return alice->requests().ModerationOp(hold); });
  // Should a check below give up, closing the client ends the wait before the
  // future's end waits for it.
  struct CloseFirst {
    Client& client;
    ~CloseFirst() { (void)client.Close(); }
  } closeFirst{*alice};
  ASSERT_TRUE(serviceGot("alice", frame::FrameModerationOp));
  ASSERT_TRUE(clock.waitForSleeperUntil(start + kModerationTimeout));
  clock.advance(kModerationTimeout);
  ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
  auto out = pending.get();
  EXPECT_EQ(out.status.message(), "moderation hold: no answer from the server");
  EXPECT_EQ(out.op.Op, "hold");
  EXPECT_EQ(out.op.ReqID.size(), 36u);
}

}  // namespace
}  // namespace kandro::client
