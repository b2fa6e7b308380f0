// Identity connections and account requests against the loopback service over
// the WebSocket transport: registration, login, the main connection with the
// issued token, refresh, sessions, terms and logout.
#include <gtest/gtest.h>

#include <future>

#include "pkg/frame/frame_types.h"
#include "sdk/client/account/identity_client.h"
#include "sdk/client/client.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

struct Account {
  std::string user, password, codeword, sessionID, access, refresh;
};

class IdentityIntegrationTest : public ::testing::Test {
 protected:
  IdentityIntegrationTest() {
    SetLanguage("");
    service = std::make_unique<testing::TestService>(testing::ServiceOptions{});
  }

  std::unique_ptr<IdentityClient> dial() {
    IdentityDialer d = defaultIdentityDialer();
    // The loopback service listens on an ephemeral port, not the mode's own.
    d.addrFor = [](std::string_view addr, std::string_view) { return std::string(addr); };
    auto c = dialIdentityWith({WithIdentityAddr(service->wsAddr()), WithIdentityMode("ws"),
                               WithIdentityInsecure(), WithIdentityTimeout(20s)},
                              d);
    EXPECT_TRUE(c.ok()) << c.error().message();
    return c.ok() ? std::move(*c) : nullptr;
  }

  // check name -> e-mail -> confirm -> complete, on one identity connection.
  Account registerUser(const std::string& user, const std::string& email) {
    auto id = dial();
    auto check = id->RegisterCheckUsername(user);
    EXPECT_TRUE(check.ok() && check->Available);
    auto sent = id->RegisterSubmitEmail(user, email);
    EXPECT_TRUE(sent.err.ok()) << sent.err.message();
    EXPECT_EQ(sent.record.Status, "confirmation_sent");
    auto mail = service->core().identity().mailbox(email);
    EXPECT_EQ(mail.size(), 1u);
    auto done = id->RegisterConfirm(mail.empty() ? "" : mail.back());
    EXPECT_TRUE(done.err.ok()) << done.err.message();
    EXPECT_EQ(done.record.Username, user);
    EXPECT_TRUE(id->Close().ok());
    return {user,
            done.record.Password,
            done.record.Codeword,
            done.record.SessionID,
            done.record.AccessToken,
            done.record.RefreshToken};
  }

  std::shared_ptr<Client> connectMain(const std::string& token) {
    auto c = NewClient({WithServerAddr(service->wsAddr()), WithInsecure(), WithToken(token),
                        WithLogger(std::make_shared<logger::SilentLogger>())});
    EXPECT_TRUE(c.ok()) << c.error().message();
    if (!c.ok()) return nullptr;
    Status s = (*c)->Connect();
    EXPECT_TRUE(s.ok()) << s.message();
    return *c;
  }

  std::unique_ptr<testing::TestService> service;
};

TEST_F(IdentityIntegrationTest, RegisterLoginConnectRefreshSessionsTermsLogout) {
  Account a = registerUser("alice", "alice@example.org");
  ASSERT_FALSE(a.password.empty());
  ASSERT_FALSE(a.codeword.empty());

  // The bootstrap handshake reached the service byte for byte.
  auto first = service->core().snapshot().at(0);
  EXPECT_TRUE(first.bootstrap);
  ASSERT_GE(first.frames.size(), 2u);
  EXPECT_EQ(first.frames[0].type, frame::FrameHello);
  EXPECT_EQ(first.frames[0].payload, R"({"version":1,"features":["identity"]})");
  EXPECT_EQ(first.frames[1].type, frame::FrameAuth);
  EXPECT_EQ(first.frames[1].payload, R"({"mode":"bootstrap"})");

  auto id = dial();
  auto login = id->Login("alice", a.password, "laptop");
  ASSERT_TRUE(login.err.ok()) << login.err.message();
  EXPECT_EQ(login.record.ExpiresIn, testing::IdentityService::kExpiresIn);

  auto fresh = id->Refresh(login.record.SessionID, login.record.RefreshToken);
  ASSERT_TRUE(fresh.err.ok()) << fresh.err.message();
  EXPECT_NE(fresh.record.AccessToken, login.record.AccessToken);
  // The refresh token is single-use.
  auto stale = id->Refresh(login.record.SessionID, login.record.RefreshToken);
  EXPECT_EQ(stale.err.message(), "identity: session_revoked");
  EXPECT_TRUE(id->Close().ok());

  // The token from before the refresh no longer opens a session; the new one does.
  EXPECT_FALSE(service->core().knowsToken(login.record.AccessToken));
  auto main = connectMain(fresh.record.AccessToken);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->session().SelfID(), "alice");

  auto sessions = main->account().Sessions(20s);
  ASSERT_TRUE(sessions.ok()) << sessions.error().message();
  ASSERT_EQ(sessions->Sessions.size(), 2u);
  int current = 0;
  for (const auto& s : sessions->Sessions) {
    current += s.Current;
    if (s.Current) {
      EXPECT_EQ(s.SessionID, login.record.SessionID);
    }
  }
  EXPECT_EQ(current, 1);

  // Nothing on record before the account accepts the terms in force.
  auto terms = main->account().Terms("", 20s);
  ASSERT_TRUE(terms.ok()) << terms.error().message();
  EXPECT_EQ(terms->TermsVersion, "");
  EXPECT_EQ(terms->AcceptedAt, 0);
  auto accepted = main->account().Terms(testing::IdentityService::kTermsVersion, 20s);
  ASSERT_TRUE(accepted.ok()) << accepted.error().message();
  EXPECT_EQ(accepted->TermsVersion, testing::IdentityService::kTermsVersion);
  EXPECT_GT(accepted->AcceptedAt, 0);

  // End the registration's session with the codeword, then this one.
  frame::IdentityLogout other;
  other.SessionID = a.sessionID;
  other.Codeword = a.codeword;
  auto ended = main->account().RemoteLogout(other, 20s);
  ASSERT_TRUE(ended.ok()) << ended.error().message();
  EXPECT_EQ(ended->Error, "");
  EXPECT_EQ(ended->Ended, 1);
  EXPECT_FALSE(service->core().knowsToken(a.access));

  auto self = main->account().RemoteLogout(frame::IdentityLogout{}, 20s);
  ASSERT_TRUE(self.ok()) << self.error().message();
  EXPECT_EQ(self->Status, "done");
  EXPECT_FALSE(service->core().knowsToken(fresh.record.AccessToken));
  EXPECT_TRUE(main->Close().ok());
}

TEST_F(IdentityIntegrationTest, RefusedCredentialsCarryTheServiceCode) {
  Account a = registerUser("bob", "bob@example.org");
  auto id = dial();
  struct Case {
    const char* name;
    std::function<Error()> run;
    const char* text;
  };
  const std::array cases = {
      Case{"wrong password", [&] { return id->Login("bob", a.password + "x", "pc").err; },
           "identity: invalid_credentials"},
      Case{"unknown user", [&] { return id->Login("nobody", a.password, "pc").err; },
           "identity: invalid_credentials"},
      Case{"stale refresh token",
           [&] { return id->Refresh(a.sessionID, "not-the-refresh-token").err; },
           "identity: session_revoked"},
      Case{"used confirmation token",
           [&] {
             return id->RegisterConfirm(service->core().identity().mailbox("bob@example.org")[0])
                 .err;
           },
           "identity: token_expired_or_used"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Error err = c.run();
    EXPECT_EQ(err.message(), c.text);
    ASSERT_NE(errors::as<IdentityError>(err), nullptr);
  }
  // The connection stays usable after refusals.
  EXPECT_TRUE(id->Login("bob", a.password, "pc").err.ok());
}

TEST_F(IdentityIntegrationTest, RecoveryByCodewordSendsTheProofAndTheCodewordOnlyOnRequest) {
  auto id = dial();
  // An account with a stored proof: one exchange, and the codeword never leaves.
  const std::string codeword = "abandon ability able about above absent absorb abstract";
  ASSERT_TRUE(id->RegisterSubmitEmail("carol", "carol@example.org").err.ok());
  auto token = service->core().identity().mailbox("carol@example.org").at(0);
  auto done = id->RegisterConfirmWithCodeword(token, "carol", codeword);
  ASSERT_TRUE(done.err.ok()) << done.err.message();
  auto recovered = id->RecoverByCodeword("carol", codeword);
  ASSERT_TRUE(recovered.err.ok()) << recovered.err.message();
  EXPECT_EQ(recovered.record.Username, "carol");

  // An account without one: the service answers "need_codeword" and gets
  // exactly one resend with the codeword itself.
  service->core().identity().addLegacyAccount("dave", "dave@example.org", "pw", codeword);
  auto legacy = id->RecoverByCodeword("dave", codeword);
  ASSERT_TRUE(legacy.err.ok()) << legacy.err.message();
  EXPECT_FALSE(legacy.record.AccessToken.empty());

  std::vector<std::string> sent;
  const auto records = service->core().snapshot();
  for (const auto& f : records.back().frames) {
    if (f.type == frame::RecoverByCodeword) sent.push_back(f.payload);
  }
  ASSERT_EQ(sent.size(), 3u);
  for (size_t i : {0u, 1u}) {
    SCOPED_TRACE(i);
    EXPECT_NE(sent[i].find(R"("codeword":"")"), std::string::npos) << sent[i];
    EXPECT_NE(sent[i].find(R"("codeword_auth":")"), std::string::npos);
  }
  EXPECT_NE(sent[2].find(codeword), std::string::npos) << sent[2];
  EXPECT_EQ(sent[2].find("codeword_auth"), std::string::npos);

  // A wrong codeword on a legacy account: resent once, then refused.
  auto wrong = id->RecoverByCodeword("dave", "zoo zoo zoo zoo zoo zoo zoo wrong");
  EXPECT_EQ(wrong.err.message(), "identity: invalid_credentials");
}

TEST_F(IdentityIntegrationTest, AccountEventsAndRefusalsOnTheMainConnection) {
  Account a = registerUser("erin", "erin@example.org");
  auto main = connectMain(a.access);
  ASSERT_TRUE(main);

  std::promise<std::string> emailChanged;
  main->hooks().onEmailChanged.set([&](const std::string& status, const std::string& err) {
    emailChanged.set_value(status + "|" + err);
  });
  ASSERT_TRUE(main->account().ChangeEmail("erin@example.net", a.codeword).ok());
  auto changed = emailChanged.get_future();
  ASSERT_EQ(changed.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(changed.get(), "confirmation_sent|");
  auto id = dial();
  auto confirmed =
      id->ChangeEmailConfirm(service->core().identity().mailbox("erin@example.net").at(0));
  EXPECT_TRUE(confirmed.err.ok()) << confirmed.err.message();

  std::promise<std::string> passwordChanged;
  main->hooks().onPasswordChanged.set(
      [&](const std::string& access, const std::string&, int64_t, const std::string& err) {
        passwordChanged.set_value(access + "|" + err);
      });
  ASSERT_TRUE(main->account().ChangePassword("not the codeword").ok());
  auto pw = passwordChanged.get_future();
  ASSERT_EQ(pw.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(pw.get(), "|invalid_codeword");

  std::promise<std::string> deleted;
  main->hooks().onAccountDeleted.set([&](const std::string& status) { deleted.set_value(status); });
  ASSERT_TRUE(main->account().DeleteAccount(true).ok());
  auto del = deleted.get_future();
  ASSERT_EQ(del.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(del.get(), "deleted");
  EXPECT_FALSE(service->core().identity().hasAccount("erin"));

  // The service refuses the next session list with an error frame: the call
  // ends with that refusal instead of waiting for its time limit.
  std::promise<frame::FrameType> opError;
  main->hooks().onOperationError.set(
      [&](frame::FrameType t, const std::string&) { opError.set_value(t); });
  auto sessions = main->account().Sessions(120s);
  ASSERT_FALSE(sessions.ok());
  EXPECT_TRUE(errors::is(sessions.error(), ErrAccountRequestRejected));
  EXPECT_EQ(sessions.error().message(), "server rejected the request: no such account");
  auto op = opError.get_future();
  ASSERT_EQ(op.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(op.get(), frame::Sessions);
  EXPECT_TRUE(main->Close().ok());
}

}  // namespace
}  // namespace kandro::client
