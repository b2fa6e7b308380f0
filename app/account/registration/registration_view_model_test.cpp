// The registration view model against the real SDK and the in-process
// loopback service: the whole sign-up, the refusals under the fields, and
// the guards of the confirmation.
#include "app/account/registration/registration_view_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/account/connection_settings.h"
#include "app/account/session_view_model.h"
#include "app/chat/chat_e2e_fixture.h"
#include "app/chat/chat_session_test_support.h"
#include "app/client/e2ee_key_store.h"
#include "app/client/e2ee_status.h"
#include "app/platform/app_paths.h"
#include "app/platform/keychain_store.h"
#include "app/platform/stored_settings.h"
#include "pkg/frame/frame_types.h"

namespace kandro::account {
namespace {

using Phase = RegistrationViewModel::Phase;

class RegistrationFlowTest : public chat::testing::ChatE2eTest {
 protected:
  void SetUp() override {
    ChatE2eTest::SetUp();
    auto settings = app::openUserSettings();
    settings->setValue(app::stored::kSavedAddr.name(), QString::fromStdString(service_->wsAddr()));
    settings->setValue(app::stored::kSavedSkipTls.name(), true);
  }

  bool waitFor(const std::function<bool()>& done) { return chat::testing::pumpUntil(done); }

  std::vector<std::string> mailbox(const std::string& email) {
    return service_->core().identity().mailbox(email);
  }

  // Name and e-mail steps; true once the link is waited for.
  bool reachWaitingForLink(RegistrationViewModel& vm, const QString& name, const QString& email) {
    vm.setUsername(name);
    vm.submitUsername();
    if (!waitFor([&] { return !vm.isBusy(); }) || vm.phase() != Phase::EnterEmail) return false;
    vm.setEmail(email);
    vm.submitEmail();
    return waitFor([&] { return !vm.isBusy(); }) && vm.phase() == Phase::WaitingForLink;
  }
};

TEST_F(RegistrationFlowTest, NewUserRegistersWithAPastedLinkAndIsSignedIn) {
  SessionViewModel session(chat::testing::sessionOf(*vm_), *vm_,
                           sessionStores<SessionViewModel::Deps>());
  RegistrationViewModel reg;
  reg.setSession(&session);
  reg.setUsername("  carol_01 ");
  reg.submitUsername();
  EXPECT_TRUE(reg.isBusy());
  ASSERT_TRUE(waitFor([&] { return !reg.isBusy(); }));
  ASSERT_EQ(reg.phase(), Phase::EnterEmail) << reg.inlineError().toStdString();
  EXPECT_EQ(reg.username(), "carol_01");  // stored trimmed

  reg.setEmail(" carol@example.org ");
  reg.submitEmail();
  ASSERT_TRUE(waitFor([&] { return !reg.isBusy(); }));
  ASSERT_EQ(reg.phase(), Phase::WaitingForLink) << reg.inlineError().toStdString();
  EXPECT_EQ(reg.email(), "carol@example.org");
  const auto mail = mailbox("carol@example.org");
  ASSERT_EQ(mail.size(), 1u);

  QString handedOver;
  reg.setPendingPhraseSink([&](const QString& phrase) { handedOver = phrase; });
  reg.setManualLinkOrToken(QString(" https://kandro.org/confirm?token=%1&type=registration ")
                               .arg(QString::fromStdString(mail.back())));
  reg.redeemManualEntry();
  EXPECT_EQ(reg.phase(), Phase::Redeeming);
  // A second confirmation while this one runs does nothing.
  reg.redeem("some-other-token");
  EXPECT_EQ(reg.phase(), Phase::Redeeming);
  ASSERT_TRUE(waitFor([&] { return reg.phase() != Phase::Redeeming; }));
  ASSERT_EQ(reg.phase(), Phase::Credentials) << reg.failureMessage().toStdString();

  const auto& result = *reg.result();
  EXPECT_EQ(result.username, "carol_01");
  EXPECT_FALSE(result.password.isEmpty());
  EXPECT_EQ(result.codeword.split(' ').size(), 8);
  EXPECT_EQ(handedOver, result.codeword);
  EXPECT_EQ(reg.credential(RegistrationViewModel::Credential::Password), result.password);
  EXPECT_TRUE(reg.checkPhrase(result.codeword.toUpper() + "\n"));
  EXPECT_FALSE(
      reg.checkPhrase(result.codeword.section(' ', 1) + ' ' + result.codeword.section(' ', 0, 0)));

  // Once the account exists, another token changes nothing.
  reg.redeem("late-token");
  EXPECT_EQ(reg.phase(), Phase::Credentials);

  // The phrase check passed: the chat view model signs in with the session.
  QSignalSpy completed(&reg, &RegistrationViewModel::completed);
  reg.finish();
  EXPECT_EQ(completed.count(), 1);
  ASSERT_TRUE(waitFor([&] { return vm_->session().connected(); }));
  EXPECT_EQ(vm_->session().selfId(), "carol_01");

  // The password the service issued signs in too.
  chat::LoginRequest login{QString::fromStdString(service_->wsAddr()),
                           true,
                           "auto",
                           20000,
                           "carol_01",
                           result.password,
                           "desk"};
  auto again =
      std::async(std::launch::async, [&] { return chat::loginOverIdentityService(login); }).get();
  EXPECT_TRUE(again.ok()) << again.error().message();

  reg.reset();
  EXPECT_FALSE(reg.hasResult());
  EXPECT_EQ(reg.phase(), Phase::EnterUsername);
  EXPECT_EQ(reg.username(), "");
}

TEST_F(RegistrationFlowTest, RefusalsStayUnderTheirFields) {
  RegistrationViewModel reg;
  struct Case {
    const char* name;
    QString typed;
    QString message;
  };
  const Case cases[] = {
      {"blank", "   ", "Enter a username"},
      {"local rule", "ab", "Username must be 3-32 characters"},
      {"reserved", "Admin", "This username is reserved"},
      {"taken", "alice", "That username isn't available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg.setUsername(c.typed);
    reg.submitUsername();
    ASSERT_TRUE(waitFor([&] { return !reg.isBusy(); }));
    EXPECT_EQ(reg.inlineError(), c.message);
    EXPECT_EQ(reg.phase(), Phase::EnterUsername);
  }

  reg.setUsername("dave");
  reg.submitUsername();
  ASSERT_TRUE(waitFor([&] { return !reg.isBusy(); }));
  ASSERT_EQ(reg.phase(), Phase::EnterEmail);
  EXPECT_FALSE(reg.hasInlineError());
  reg.setEmail("  ");
  reg.submitEmail();
  EXPECT_EQ(reg.inlineError(), "Enter an email address");
  EXPECT_FALSE(reg.isBusy());
  reg.setEmail("not-an-address");
  reg.submitEmail();
  ASSERT_TRUE(waitFor([&] { return !reg.isBusy(); }));
  EXPECT_EQ(reg.inlineError(), "That email address doesn't look valid");
  EXPECT_EQ(reg.phase(), Phase::EnterEmail);

  // An answer without "confirmation_sent" is no confirmation.
  service_->core().identity().answerNext(frame::RegisterSubmitEmail,
                                         {frame::RegisterEmailResult, R"({"status":"queued"})"});
  reg.setEmail("dave@example.org");
  reg.submitEmail();
  ASSERT_TRUE(waitFor([&] { return !reg.isBusy(); }));
  EXPECT_EQ(reg.inlineError(), "Unexpected response from the server");
  EXPECT_EQ(reg.phase(), Phase::EnterEmail);
  reg.submitEmail();
  ASSERT_TRUE(waitFor([&] { return !reg.isBusy(); }));
  EXPECT_EQ(reg.phase(), Phase::WaitingForLink) << reg.inlineError().toStdString();
  EXPECT_FALSE(reg.hasInlineError());
}

TEST_F(RegistrationFlowTest, FailedConfirmationsOfferTryAgain) {
  RegistrationViewModel reg;
  ASSERT_TRUE(reachWaitingForLink(reg, "erin", "erin@example.org"));

  reg.redeem("   ");  // blanks: nothing happens
  EXPECT_EQ(reg.phase(), Phase::WaitingForLink);

  reg.setManualLinkOrToken("no-such-token");
  reg.redeemManualEntry();
  ASSERT_TRUE(waitFor([&] { return reg.phase() != Phase::Redeeming; }));
  ASSERT_EQ(reg.phase(), Phase::Failed);
  EXPECT_EQ(reg.failureMessage(), "This confirmation link has expired or was already used");
  reg.tryAgain();
  EXPECT_EQ(reg.phase(), Phase::WaitingForLink);
  EXPECT_EQ(reg.manualLinkOrToken(), "");

  // A link opened before any user name was chosen (a token taken over at
  // start) confirms without a phrase of this device; the reply brings it.
  const auto mail = mailbox("erin@example.org");
  ASSERT_EQ(mail.size(), 1u);
  RegistrationViewModel fresh;
  QString handedOver = "untouched";
  fresh.setPendingPhraseSink([&](const QString& phrase) { handedOver = phrase; });
  fresh.redeem(QString::fromStdString(mail.back()));
  ASSERT_TRUE(waitFor([&] { return fresh.phase() != Phase::Redeeming; }));
  ASSERT_EQ(fresh.phase(), Phase::Credentials) << fresh.failureMessage().toStdString();
  EXPECT_EQ(fresh.result()->username, "erin");
  EXPECT_FALSE(fresh.result()->codeword.isEmpty());  // the service's phrase
  EXPECT_EQ(handedOver, "untouched");                // no phrase was made here

  // The same link again: already used.
  reg.redeem(QString::fromStdString(mail.back()));
  ASSERT_TRUE(waitFor([&] { return reg.phase() != Phase::Redeeming; }));
  EXPECT_EQ(reg.phase(), Phase::Failed);
  EXPECT_EQ(reg.failureMessage(), "This confirmation link has expired or was already used");
}

TEST_F(RegistrationFlowTest, TheNewPhraseWaitsInTheEncryptionStatusAndTheKeychain) {
  app::E2EEStatus status;
  RegistrationViewModel reg;
  reg.setE2EEStatus(&status);
  ASSERT_TRUE(reachWaitingForLink(reg, "gail", "gail@example.org"));
  const auto mail = mailbox("gail@example.org");
  ASSERT_EQ(mail.size(), 1u);
  reg.redeem(QString::fromStdString(mail.back()));
  ASSERT_TRUE(waitFor([&] { return reg.phase() != Phase::Redeeming; }));
  ASSERT_EQ(reg.phase(), Phase::Credentials) << reg.failureMessage().toStdString();

  EXPECT_EQ(status.pendingPhrases().phrase(), reg.result()->codeword);
  EXPECT_FALSE(status.pendingPhrases().restorePhrase());
  EXPECT_EQ(app::defaultKeychainStore()->read(app::E2EEKeyStore::kService,
                                              app::E2EEPendingPhrases::phraseAccount("gail")),
            reg.result()->codeword.toUtf8());
  status.pendingPhrases().setPhrase(std::nullopt, "gail");
}

TEST_F(RegistrationFlowTest, AnUnreachableServerIsNamedWithTheReason) {
  auto settings = app::openUserSettings();
  settings->setValue(app::stored::kSavedAddr.name(), "127.0.0.1:1");
  RegistrationViewModel reg;
  reg.setUsername("frank");
  reg.submitUsername();
  ASSERT_TRUE(waitFor([&] { return !reg.isBusy(); }));
  EXPECT_TRUE(reg.inlineError().startsWith("Could not reach the server: "))
      << reg.inlineError().toStdString();
  EXPECT_GT(reg.inlineError().size(), QString("Could not reach the server: ").size());
}

}  // namespace
}  // namespace kandro::account
