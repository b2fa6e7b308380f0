// Push registration, a sealed report reaching the moderation account (and
// refused for an account without keys), and moderation operations with their
// answers and time limit, through the loopback service.
#include <optional>

#include <nlohmann/json.hpp>

#include "sdk/client/keys/keys_store.h"
#include "sdk/client/requests/moderation_errors.h"
#include "sdk/client/requests/profile_integration_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::Heard;

class ModerationIntegration : public testsupport::UserFeaturesIntegration {
 protected:
  // A client with a key manager of its own, ready once its keys are
  // published.
  std::shared_ptr<Client> withKeys(const std::string& token, const std::string& user,
                                   const std::function<void(Client&)>& before = {}) {
    auto& states = listener<Heard<std::string>>();
    auto c = connect(token, [&](Client& c) {
      c.keys().OnE2EEState([&states](const std::string& s) { states.add(s); });
      EXPECT_TRUE(
          c.keys()
              .EnableE2EESession(user, "session-" + user, std::make_shared<MemoryKeyStore>())
              .ok());
      if (before) before(c);
    });
    EXPECT_TRUE(states.waitFor([](const std::string& s) { return s == "ready"; }));
    return c;
  }
};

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

frame::MessageReport messageReport() {
  frame::MessageReport report;
  report.Target = "message";
  report.MessageID = "msg-1";
  report.User = "bob";
  report.Reason = "spam";
  report.Comment = std::string(500, 'x');
  return report;
}

TEST_F(ModerationIntegration, ReportReachesTheModeratorWhoActsOnIt) {
  auto& modGot = listener<Heard<std::string>>();
  auto moderator = withKeys("tok-m", "mod", [&](Client& c) {
    c.dispatch().AddOnMessage([&](const ParsedMessage& m) {
      if (m.Header.SenderID == "carol" && !m.Header.E2E.empty()) {
        modGot.add(std::string(m.Body.text()));
      }
    });
  });
  auto alice = connect("tok-a");
  EXPECT_EQ(alice->session().server().moderation(), "mod");

  const frame::MessageReport report = messageReport();
  auto refused = alice->messages().SendReport(report);  // no key manager: never in the clear
  EXPECT_TRUE(errors::is(refused.status, ErrReportNotSealed));

  auto carol = withKeys("tok-c", "carol");
  auto sent = carol->messages().SendReport(report);
  ASSERT_TRUE(sent.status.ok()) << sent.status.message();
  ASSERT_FALSE(sent.id.empty());
  auto body = modGot.waitFor([](const std::string&) { return true; });
  ASSERT_TRUE(body);
  EXPECT_EQ(*body,
            R"({"report":{"target":"message","user":"bob","message_id":"msg-1","reason":"spam",)"
            R"("comment":")" +
                report.Comment + R"("},"text":"Report (spam): message msg-1 by bob\n)" +
                report.Comment + R"("})");
  // What the service holds for the account is sealed: an ordinary message
  // with the given id and no kind, whose body does not show the report.
  std::optional<nlohmann::json> header;
  std::string sealedBody;
  for (const auto& m : service->core().storedMessages("mod")) {
    const size_t sep = m.find('\x1e');
    auto h = nlohmann::json::parse(m.substr(0, sep));
    if (h.value("message_id", "") != sent.id) continue;
    header = h;
    sealedBody = m.substr(sep + 1);
  }
  ASSERT_TRUE(header);
  EXPECT_FALSE(header->value("e2e", "").empty());
  EXPECT_FALSE(header->contains("kind"));
  EXPECT_EQ(sealedBody.find("msg-1"), std::string::npos);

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

// The moderation account never published keys: its messages would go in the
// clear, so the report is refused and nothing reaches it, also when the
// reporter had not asked for the account's keys before.
TEST_F(ModerationIntegration, AReportToAnAccountWithoutKeysIsRefused) {
  auto moderator = connect("tok-m");
  auto carol = withKeys("tok-c", "carol");
  auto out = carol->messages().SendReport(messageReport());
  EXPECT_TRUE(errors::is(out.status, ErrReportNotSealed)) << out.status.message();
  EXPECT_EQ(out.id, "");
  EXPECT_TRUE(carol->PendingMessageIDs().empty());
  EXPECT_TRUE(service->core().storedMessages("mod").empty());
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
