// The account exports against the loopback service with a real account:
// what each request sends, the waiting answers, the account callbacks, and
// unknown handles.
#include <gtest/gtest.h>

#include <array>

#include "pkg/frame/frame_types.h"
#include "sdk/mobile/account_fixture_for_test.h"
#include "sdk/mobile/events_account.h"

namespace kandro::mobile {
namespace {

void onDeleted(char* status, void* ctx) { Heard::of(ctx).add(std::string("deleted ") + status); }
void onPassword(char* doc, void* ctx) { Heard::of(ctx).add(std::string("password ") + doc); }
void onEmail(char* status, char* error, void* ctx) {
  Heard::of(ctx).add(std::string("email ") + status + "|" + error);
}

using AccountExports = AccountFixture;

TEST_F(AccountExports, WaitingRequestsAnswerTheServiceRecords) {
  // A second session, from a log-in elsewhere.
  const unsigned long long ih = dialIdentity();
  ASSERT_NE(ih, 0u);
  auto login =
      nlohmann::json::parse(take(Kandro_IdentityLogin(ih, c(user), c(password), c("Phone"))));
  ASSERT_TRUE(login.contains("session_id")) << login.dump();
  EXPECT_EQ(Kandro_IdentityClose(ih), 0);

  connect();
  auto sessions = nlohmann::json::parse(take(Kandro_Sessions(h)));
  ASSERT_EQ(sessions["sessions"].size(), 2u) << sessions.dump();
  int current = 0;
  for (const auto& s : sessions["sessions"]) current += s.value("current", false) ? 1 : 0;
  EXPECT_EQ(current, 1);

  // No "accept" in a plain query, NULL included; nothing is on record yet.
  EXPECT_EQ(take(Kandro_Terms(h, nullptr)), R"({})");
  auto accepted = nlohmann::json::parse(take(Kandro_Terms(h, c("2026-10-04"))));
  EXPECT_EQ(accepted.value("terms_version", ""), "2026-10-04");
  EXPECT_GT(accepted.value("accepted_at", 0), 0);
  // The service's own error stays in the record.
  EXPECT_EQ(take(Kandro_Terms(h, c("1999-01"))), R"({"error":"unknown_terms_version"})");
  auto terms = sentOf(frame::Terms);
  ASSERT_EQ(terms.size(), 3u);
  EXPECT_EQ(terms[0], "{}");
  EXPECT_EQ(terms[1], R"({"accept":"2026-10-04"})");

  // A remote log-out of another session with a wrong codeword is refused;
  // an empty document gets "codeword" as its confirmation.
  EXPECT_EQ(take(Kandro_RemoteLogout(h, c(R"({"all_others":true,"codeword":"wrong"})"))),
            R"({"error":"invalid_codeword"})");
  EXPECT_EQ(
      take(Kandro_RemoteLogout(h, c(R"({"all_others":true,"codeword":")" + codeword + R"("})"))),
      R"({"status":"done","ended":1})");
  auto logouts = sentOf(frame::Logout);
  ASSERT_EQ(logouts.size(), 2u);
  EXPECT_EQ(logouts[0], R"({"all_others":true,"confirm":"codeword","codeword":"wrong"})");
}

TEST_F(AccountExports, RemoteLogoutRefusesMissingDocumentsWithoutSending) {
  connect();
  for (const char* doc : {static_cast<const char*>(nullptr), "", "not json", "[1]"}) {
    SCOPED_TRACE(doc ? doc : "NULL");
    EXPECT_EQ(take(Kandro_RemoteLogout(h, const_cast<char*>(doc))),
              R"({"error":"invalid request"})");
  }
  EXPECT_TRUE(sentOf(frame::Logout).empty());
  // The empty object is a request: for the own session, confirmed by
  // codeword.
  EXPECT_EQ(take(Kandro_RemoteLogout(h, c("{}"))), R"({"status":"done","ended":1})");
  auto sent = sentOf(frame::Logout);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"confirm":"codeword"})");
}

TEST_F(AccountExports, PasswordAndEmailChangesAnswerThroughTheirCallbacks) {
  newClient();
  Kandro_SetOnPasswordChanged(h, onPassword, &heard);
  connect();
  // Registered after the connection: takes effect from the next event.
  Kandro_SetOnEmailChanged(h, onEmail, &heard);

  ASSERT_EQ(Kandro_ChangePassword(h, c("wrong words")), 0);
  EXPECT_EQ(heard.waitFor("password "), R"(password {"error":"invalid_codeword"})");
  ASSERT_EQ(Kandro_ChangePassword(h, c(codeword)), 0);
  ASSERT_TRUE(waitSent(frame::ChangePassword, 2));
  std::string second;
  {
    for (int i = 0; i < 2 && second.empty(); ++i) {
      std::unique_lock lk(heard.mu);
      heard.cv.wait_for(lk, std::chrono::seconds(30), [&] { return heard.lines.size() >= 2; });
      if (heard.lines.size() >= 2) second = heard.lines[1];
    }
  }
  // Accepted: the service mails the link that makes the change, so the
  // answer carries no new tokens yet; the keys stay in their fixed order.
  EXPECT_EQ(second, R"(password {"access_token":"","expires_in":0,"refresh_token":""})");

  ASSERT_EQ(Kandro_ChangeEmail(h, c("carol@new.example.org"), c(codeword)), 0);
  // Only a status: the error arrives as "", not NULL.
  EXPECT_EQ(heard.waitFor("email "), "email confirmation_sent|");
  auto sent = sentOf(frame::ChangeEmail);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"new_email":"carol@new.example.org","codeword":")" + codeword + R"("})");
}

TEST_F(AccountExports, DeleteAccountNeedsConfirmation) {
  connect();
  Kandro_SetOnAccountDeleted(h, onDeleted, &heard);
  EXPECT_EQ(Kandro_DeleteAccount(h, 0), -1);
  // Any non-zero value confirms.
  EXPECT_EQ(Kandro_DeleteAccount(h, 7), 0);
  EXPECT_EQ(heard.waitFor("deleted "), "deleted deleted");
  auto sent = sentOf(frame::AccountDelete);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"confirm":true})");
  EXPECT_FALSE(service->core().identity().hasAccount(user));
}

TEST_F(AccountExports, IdentityLogoutSendsTheSessionAndNullSlotsHearNothing) {
  connect();
  Kandro_SetOnAccountDeleted(h, onDeleted, &heard);
  Kandro_SetOnAccountDeleted(h, nullptr, &heard);
  ASSERT_EQ(Kandro_IdentityLogout(h, c("s-1")), 0);
  ASSERT_TRUE(waitSent(frame::Logout, 1));
  EXPECT_EQ(sentOf(frame::Logout)[0], R"({"session_id":"s-1"})");
  ASSERT_EQ(Kandro_DeleteAccount(h, 1), 0);
  // The deletion's answer is the last frame the service sends; a later
  // request shows it has been handled.
  EXPECT_NE(take(Kandro_Sessions(h)), "");
  EXPECT_EQ(heard.count("deleted "), 0u);
}

TEST(AccountExportsUnknownHandle, FailWithoutEffect) {
  const std::array<int, 4> ints{Kandro_IdentityLogout(0, nullptr), Kandro_DeleteAccount(0, 1),
                                Kandro_ChangePassword(0, nullptr),
                                Kandro_ChangeEmail(0, nullptr, nullptr)};
  for (int r : ints) EXPECT_EQ(r, -1);
  EXPECT_EQ(take(Kandro_Sessions(0)), R"({"error":"unknown handle"})");
  EXPECT_EQ(take(Kandro_Terms(0, nullptr)), R"({"error":"unknown handle"})");
  EXPECT_EQ(take(Kandro_RemoteLogout(0, nullptr)), R"({"error":"unknown handle"})");
  Heard heard;
  Kandro_SetOnAccountDeleted(0, onDeleted, &heard);
  Kandro_SetOnPasswordChanged(0, onPassword, &heard);
  Kandro_SetOnEmailChanged(0, onEmail, &heard);
}

TEST(AccountAdapters, EventsWithoutAFunctionAreDroppedAndStringsAreNeverNull) {
  Entry e;
  Heard heard;
  onAccountDeletedAdapter(e, "deleted");
  onEmailChangedAdapter(e, "", "");
  EXPECT_TRUE(heard.lines.empty());
  setPair(e, &ClientCallbacks::onEmailChanged, &ClientCallbacks::onEmailChangedUD,
          KandroOnEmailChanged(onEmail), static_cast<void*>(&heard));
  onEmailChangedAdapter(e, "", "email_taken");
  EXPECT_EQ(heard.lines, std::vector<std::string>{"email |email_taken"});
}

void onExternal(char* protocol, char* swarm, char* agent, unsigned char ext, unsigned char* raw,
                unsigned long length, void* ctx) {
  std::string bytes = raw ? std::string(reinterpret_cast<char*>(raw), length) : "(null)";
  Heard::of(ctx).add(std::string(protocol) + " " + swarm + " " + agent + " " + std::to_string(ext) +
                     " " + bytes + " " + std::to_string(length));
}

TEST(ExternalProtocolAdapter, PassesThePacketAndNullForNoBytes) {
  Entry e;
  Heard heard;
  client::ExternalProtocolEvent ev{"mavlink", "sw-1", "agent-7", 1, {'a', 'b', 'c'}};
  onExternalProtocolAdapter(e, ev);  // no function: dropped
  setPair(e, &ClientCallbacks::onExternalProtocolEvent, &ClientCallbacks::onExternalProtocolEventUD,
          KandroOnExternalProtocolEvent(onExternal), static_cast<void*>(&heard));
  onExternalProtocolAdapter(e, ev);
  ev.Raw.clear();
  ev.Ext = 0;
  onExternalProtocolAdapter(e, ev);
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"mavlink sw-1 agent-7 1 abc 3",
                                                   "mavlink sw-1 agent-7 0 (null) 0"}));
}

}  // namespace
}  // namespace kandro::mobile
