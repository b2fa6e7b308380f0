#include <array>

#include <gtest/gtest.h>

#include <QJsonObject>

#include "app/account/credential_changes.h"
#include "app/chat/chat_test_support.h"

namespace kandro::account {
namespace {

using chat::testing::ChatVmTest;
using chat::testing::connectAs;
using chat::testing::drainEvents;
using chat::testing::FakeChatClient;
using chat::testing::sessionOf;
using chat::testing::waitUntil;

class CredentialsTest : public ChatVmTest {
 protected:
  void SetUp() override {
    ChatVmTest::SetUp();
    credentials_ = std::make_unique<CredentialChanges>(
        sessionOf(*vm_),
        CredentialChanges::Deps{.sessions = sessions_, .refresher = refresher_.get()});
  }
  void TearDown() override {
    credentials_.reset();
    ChatVmTest::TearDown();
  }
  void answerEmail(const QString& code) {
    lastClient().currentHandlers().onEmailChanged("ignored", code);
  }
  void answerPassword(std::optional<QString> refresh, std::optional<QString> error) {
    lastClient().currentHandlers().onPasswordChanged(QString("access-new"), refresh, 3600, error);
  }

  // Over `vm_`; released before it.
  std::unique_ptr<CredentialChanges> credentials_;
};

TEST_F(CredentialsTest, RequestsPassTheirTextsUnchangedAndWait) {
  connectAs(*vm_, "amy");
  credentials_->changeEmail(" New@Mail.org ", "alpha beta  gamma");
  credentials_->changePassword("alpha beta  gamma");
  EXPECT_TRUE(credentials_->isChangingEmail());
  EXPECT_TRUE(credentials_->isChangingPassword());
  ASSERT_TRUE(waitUntil([&] {
    return lastClient().called("changeEmail|") && lastClient().called("changePassword|");
  }));
  drainEvents();
  const auto calls = lastClient().calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "changeEmail| New@Mail.org |alpha beta  gamma"),
            calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "changePassword|alpha beta  gamma"), calls.end());
  // Accepted requests wait for the server's answer.
  EXPECT_TRUE(credentials_->isChangingEmail());
  EXPECT_TRUE(credentials_->isChangingPassword());
  EXPECT_TRUE(credentials_->changeEmailError().isNull());
  EXPECT_TRUE(credentials_->changePasswordError().isNull());
}

TEST_F(CredentialsTest, OfflineRequestsOnlySetNotConnected) {
  // Without any client.
  credentials_->changeEmail("a@b.org", "phrase");
  credentials_->changePassword("phrase");
  EXPECT_EQ(credentials_->changeEmailError(), "Not connected");
  EXPECT_EQ(credentials_->changePasswordError(), "Not connected");
  EXPECT_FALSE(credentials_->isChangingEmail());
  EXPECT_FALSE(credentials_->isChangingPassword());

  // After the connection dropped with requests still waiting: the waiting
  // flags and the success flags keep their values.
  connectAs(*vm_, "amy");
  credentials_->changeEmail("a@b.org", "phrase");
  answerEmail("");
  ASSERT_TRUE(waitUntil([&] { return credentials_->changeEmailSucceeded(); }));
  credentials_->changePassword("phrase");
  ASSERT_TRUE(waitUntil([&] { return lastClient().called("changePassword|"); }));
  auto client = clients.back();
  sessionOf(*vm_).disconnect(false);
  ASSERT_FALSE(vm_->session().connected());
  credentials_->changeEmail("c@d.org", "phrase");
  credentials_->changePassword("phrase");
  EXPECT_EQ(credentials_->changeEmailError(), "Not connected");
  EXPECT_EQ(credentials_->changePasswordError(), "Not connected");
  EXPECT_TRUE(credentials_->changeEmailSucceeded());
  EXPECT_TRUE(credentials_->isChangingPassword());
  EXPECT_FALSE(client->called("changeEmail|c@d.org"));
}

TEST_F(CredentialsTest, RefusedSendEndsTheWaitWithTheConnectionText) {
  prepareClient = [](FakeChatClient& c) { c.account().changeStatus = -1; };
  connectAs(*vm_, "amy");
  credentials_->changeEmail("a@b.org", "phrase");
  credentials_->changePassword("phrase");
  ASSERT_TRUE(waitUntil(
      [&] { return !credentials_->isChangingEmail() && !credentials_->isChangingPassword(); }));
  EXPECT_EQ(credentials_->changeEmailError(), "Could not send the request — check your connection");
  EXPECT_EQ(credentials_->changePasswordError(),
            "Could not send the request — check your connection");
  EXPECT_FALSE(credentials_->changeEmailSucceeded());
  EXPECT_FALSE(credentials_->changePasswordSucceeded());
}

TEST_F(CredentialsTest, EmailAnswersBecomeScreenTextsAndLogLines) {
  struct Case {
    const char* name;
    const char* code;
    const char* text;  // none: success
  };
  const std::array<Case, 8> cases{{
      {"accepted", "", nullptr},
      {"wrong phrase", "invalid_codeword", "That recovery phrase doesn't match this account"},
      {"throttled", "too_many_attempts", "Too many attempts — try again later"},
      {"invalid", "email_invalid", "That email address doesn't look valid"},
      {"disposable", "email_disposable", "Disposable email addresses aren't accepted"},
      {"taken", "email_taken", "That email is already in use by another account"},
      {"password-only code", "send_failed", "Something went wrong — try again"},
      {"code differs in case", "EMAIL_TAKEN", "Something went wrong — try again"},
  }};
  connectAs(*vm_, "amy");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    activityLog_.panel().clear();
    credentials_->changeEmail("a@b.org", "phrase");
    EXPECT_TRUE(credentials_->isChangingEmail());
    answerEmail(c.code);
    ASSERT_TRUE(waitUntil([&] { return !credentials_->isChangingEmail(); }));
    if (c.text) {
      EXPECT_EQ(credentials_->changeEmailError(), c.text);
      EXPECT_FALSE(credentials_->changeEmailSucceeded());
      EXPECT_TRUE(logHas(QString("✗ change email failed: ") + c.code));
    } else {
      EXPECT_TRUE(credentials_->changeEmailError().isNull());
      EXPECT_TRUE(credentials_->changeEmailSucceeded());
      EXPECT_TRUE(logHas("✓ change-email confirmation sent — check the new address's inbox"));
    }
  }
}

TEST_F(CredentialsTest, PasswordRefusalsBecomeScreenTexts) {
  struct Case {
    const char* name;
    const char* code;
    const char* text;
  };
  const std::array<Case, 5> cases{{
      {"wrong phrase", "invalid_codeword", "That recovery phrase doesn't match this account"},
      {"throttled", "too_many_attempts", "Too many attempts — try again later"},
      {"mail not sent", "send_failed", "Could not email your new credentials — try again shortly"},
      {"e-mail-only code", "email_taken", "Something went wrong — try again"},
      {"empty code", "", "Something went wrong — try again"},
  }};
  connectAs(*vm_, "amy");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    activityLog_.panel().clear();
    credentials_->changePassword("phrase");
    answerPassword(QString("r-new"), QString(c.code));
    ASSERT_TRUE(waitUntil([&] { return !credentials_->isChangingPassword(); }));
    EXPECT_EQ(credentials_->changePasswordError(), c.text);
    EXPECT_FALSE(credentials_->changePasswordSucceeded());
    EXPECT_TRUE(logHas(QString("✗ change password failed: ") + c.code));
    // A refusal never touches the stored session.
    auto creds = sessions_->credentials("amy");
    ASSERT_TRUE(creds);
    EXPECT_EQ(creds->refreshToken, "refresh-amy");
  }
}

TEST_F(CredentialsTest, NewRequestClearsTheLastOutcome) {
  connectAs(*vm_, "amy");
  credentials_->changePassword("phrase");
  answerPassword(std::nullopt, QString("too_many_attempts"));
  ASSERT_TRUE(waitUntil([&] { return !credentials_->changePasswordError().isNull(); }));
  credentials_->changePassword("phrase");
  EXPECT_TRUE(credentials_->changePasswordError().isNull());
  EXPECT_TRUE(credentials_->isChangingPassword());
  answerPassword(std::nullopt, std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return credentials_->changePasswordSucceeded(); }));
  credentials_->changePassword("phrase");
  EXPECT_FALSE(credentials_->changePasswordSucceeded());
}

TEST_F(CredentialsTest, AcceptedPasswordMovesTheStoredSessionToTheNewToken) {
  connectAs(*vm_, "amy");
  // Something cached in the refresher that the change must drop.
  refreshAnswer = QJsonObject{
      {"access_token", "access-old"}, {"refresh_token", "refresh-amy"}, {"expires_in", 3600}};
  ASSERT_TRUE(
      refresher_->fresh("amy", sessionOf(*vm_).address().addr(), false, false, std::nullopt).ok());
  ASSERT_TRUE(refresher_->cachedFresh("amy"));
  ASSERT_TRUE(sessions_->loadAccess("amy"));

  credentials_->changePassword("phrase");
  answerPassword(QString("r-new"), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return credentials_->changePasswordSucceeded(); }));
  EXPECT_FALSE(credentials_->isChangingPassword());
  EXPECT_TRUE(credentials_->changePasswordError().isNull());
  EXPECT_TRUE(logHas("✓ password and recovery phrase regenerated — check your email"));
  auto creds = sessions_->credentials("amy");
  ASSERT_TRUE(creds);
  EXPECT_EQ(creds->sessionID, "sess-amy");
  EXPECT_EQ(creds->refreshToken, "r-new");
  EXPECT_FALSE(sessions_->loadAccess("amy"));
  ASSERT_TRUE(waitUntil([&] { return !refresher_->cachedFresh("amy"); }));
}

TEST_F(CredentialsTest, AcceptedPasswordWithoutWhatItNeedsOnlyReportsSuccess) {
  struct Case {
    const char* name;
    bool withToken;
    bool withSession;
  };
  const std::array<Case, 2> cases{{
      {"no refresh token", false, true},
      {"no stored session", true, false},
  }};
  connectAs(*vm_, "amy");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.withSession) {
      sessions_->save("sess-amy", "refresh-amy", "amy");
    } else {
      sessions_->clear("amy");
    }
    credentials_->changePassword("phrase");
    answerPassword(c.withToken ? std::optional<QString>("r-new") : std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return credentials_->changePasswordSucceeded(); }));
    EXPECT_TRUE(logHas("✓ password and recovery phrase regenerated — check your email"));
    auto creds = sessions_->credentials("amy");
    if (c.withSession) {
      ASSERT_TRUE(creds);
      EXPECT_EQ(creds->refreshToken, "refresh-amy");
    } else {
      EXPECT_FALSE(creds);
    }
  }
}

TEST_F(CredentialsTest, AnswersAfterTheCredentialChangesAreGoneAreDropped) {
  connectAs(*vm_, "amy");
  credentials_->changePassword("phrase");
  auto handlers = lastClient().currentHandlers();
  // The chat view model stays and still brings the answers.
  credentials_.reset();
  handlers.onPasswordChanged(std::nullopt, QString("r-new"), 0, std::nullopt);
  handlers.onEmailChanged("", "");
  drainEvents();
  auto creds = sessions_->credentials("amy");
  ASSERT_TRUE(creds);
  EXPECT_EQ(creds->refreshToken, "refresh-amy");
}

TEST_F(CredentialsTest, AnswersAfterTheViewModelIsGoneAreDropped) {
  connectAs(*vm_, "amy");
  credentials_->changePassword("phrase");
  auto handlers = lastClient().currentHandlers();
  credentials_.reset();
  vm_.reset();
  handlers.onPasswordChanged(std::nullopt, QString("r-new"), 0, std::nullopt);
  handlers.onEmailChanged("", "");
  drainEvents();
  auto creds = sessions_->credentials("amy");
  ASSERT_TRUE(creds);
  EXPECT_EQ(creds->refreshToken, "refresh-amy");
}

}  // namespace
}  // namespace kandro::account
